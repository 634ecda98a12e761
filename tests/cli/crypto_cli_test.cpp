// orx keygen, cert, encryption and signing as a user runs them: output, exit codes and files.
// Every command runs in a session of its own (setsid), so it has no terminal to ask on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <string>

#include "archive/root_key.h"

#include "tests/support/orx_cli.h"

namespace {

// The helpers work in dir_, the folder the commands run in, so a file has the same relative name
// in a command line and in a check.
class CryptoCli : public OrxCliTest {
 protected:
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a command reads it.
  void Put(const std::string& name, const std::string& data) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << data;
  }
  // -1 stands for a missing file and differs from an empty one, so the tests can check that a
  // refused command left nothing behind.
  off_t Size(const std::string& name) {
    struct stat st;
    return stat((dir_ + "/" + name).c_str(), &st) == 0 ? st.st_size : -1;
  }
  // Changes one bit of the character behind the marker's first one: SIGNED becomes SHGNED, and the
  // length stays the same. The marker has to be readable in the file, so the data must be stored
  // without compression or encryption. A failed assertion leaves only this helper, not the calling
  // test.
  void FlipByteOf(const std::string& name, const std::string& marker) {
    std::string data = Slurp(name);
    size_t at = data.find(marker);
    ASSERT_NE(at, std::string::npos);
    data[at + 1] ^= 1;
    Put(name, data);
  }
  // A signer key pair and its certificate under the test root.
  void MakeSigner() {
    // keygen writes signer.key and signer.pub, and cert turns signer.pub into signer.cert. The
    // certificate verifies only in a build whose root key is the test key, which is why tests that
    // expect a valid signature skip otherwise.
    ASSERT_EQ(Orx("keygen signer").code, 0);
    Outcome c = Orx("cert --root '" ORX_SOURCE_DIR "/tests/keys/test-root.key' --name 'Jane Doe' signer.pub");
    ASSERT_EQ(c.code, 0) << c.err;
    EXPECT_EQ(c.out, "Wrote signer.cert\n");
  }
};

TEST_F(CryptoCli, KeygenWritesTheDocumentedFiles) {
  Outcome k = Orx("keygen alice");
  ASSERT_EQ(k.code, 0) << k.err;
  EXPECT_EQ(Size("alice.pub"), 258);
  // 8 bytes of marker and the 258 bytes of the public key, which leaves 128 bytes behind them.
  EXPECT_EQ(Size("alice.key"), 394);
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/alice.key").c_str(), &st), 0);
  // Only the owner may read or write the private key.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string priv = Slurp("alice.key"), pub = Slurp("alice.pub");
  EXPECT_EQ(priv.substr(0, 8), "ORXRSAK1");
  EXPECT_EQ(priv.substr(8, 258), pub);
  // The key length in bits, low byte first: 0x0400 is 1024. The explicit length 2 is needed
  // because the string starts with a NUL.
  EXPECT_EQ(pub.substr(0, 2), std::string("\x00\x04", 2));
  // Existing key files stay unless --force.
  EXPECT_EQ(Orx("keygen alice").code, 2);
  EXPECT_EQ(Slurp("alice.key"), priv);
  EXPECT_EQ(Orx("keygen --force alice").code, 0);
  EXPECT_NE(Slurp("alice.key"), priv);
  // The help documents the formats.
  Outcome help = Orx("keygen --help");
  EXPECT_NE(help.out.find("394 bytes: the 8 bytes ORXRSAK1"), std::string::npos);
  EXPECT_NE(help.out.find("258 bytes"), std::string::npos);
}

TEST_F(CryptoCli, SignedArchiveIsReportedByListTestAndInfo) {
  if (!kRootKeyIsTestKey) GTEST_SKIP() << "the build's root key is not the test key";
  MakeSigner();
  Put("data.txt", "SIGNED-DATA " + std::string(5000, 's'));
  for (const char* digest : {"sha512", "sha256", "md5"}) {
    SCOPED_TRACE(digest);
    // -N: each round replaces the signed archive of the round before.
    Outcome a = Orx(std::string("a -q -N -m0 --sign signer.key --cert signer.cert --digest ") + digest +
                    " --sign-time '2024-06-01 12:34:56' s.orx data.txt");
    ASSERT_EQ(a.code, 0) << a.err;
    const std::string valid = "Signature: valid, signed by Jane Doe at 2024-06-01 12:34:56 (local time)\n";
    Outcome l = Orx("l s.orx");
    EXPECT_EQ(l.code, 0) << l.err;
    EXPECT_NE(l.out.find("\n" + valid), std::string::npos) << l.out;
    Outcome t = Orx("t s.orx");
    EXPECT_EQ(t.code, 0) << t.err;
    EXPECT_EQ(t.out.substr(0, valid.size()), valid);
    Outcome i = Orx("i s.orx");
    EXPECT_NE(i.out.find("Signature:         valid, signed by Jane Doe"), std::string::npos);
    Outcome json = Orx("l --json s.orx");
    EXPECT_NE(json.out.find("\"signature\":{\"valid\":true,\"signer\":\"Jane Doe\","
                            "\"signedAt\":\"2024-06-01T"),
              std::string::npos)
        << json.out;
  }
  // One changed byte of the data: the listing and the test fail with 9009.
  FlipByteOf("s.orx", "SIGNED-DATA");
  Outcome l = Orx("l s.orx");
  EXPECT_EQ(l.code, 8);
  EXPECT_NE(l.out.find("Signature: FAILED (9009): the archive was altered after signing"),
            std::string::npos) << l.out;
  Outcome t = Orx("t s.orx");
  EXPECT_EQ(t.code, 8);
  EXPECT_EQ(t.out.find("OK "), std::string::npos);  // nothing tested after the failure
}

// A signed archive whose check fails is refused by orx x and orx t before anything is decoded
// or written, unless --ignore-signature; orx l and orx i show the reason and exit with 8.
TEST_F(CryptoCli, FailedSignatureChecksRefuseExtraction) {
  if (!kRootKeyIsTestKey) GTEST_SKIP() << "the build's root key is not the test key";
  MakeSigner();
  Put("data.txt", "SIGNED-DATA " + std::string(5000, 's'));
  ASSERT_EQ(Orx("a -q -m0 --sign signer.key --cert signer.cert s.orx data.txt").code, 0);
  const std::string good = Slurp("s.orx");
  const size_t block = good.rfind(std::string("A\0\0\x08\x02\x0b", 6)) - 2;
  struct Case {
    const char* what;
    std::string file;
    const char* reason;
    int ignoredExit;  // orx x --ignore-signature: the data itself decides (a file cut at
                      // the block has lost its end block too: cut short, exit code 4)
  };
  std::string altered = good;
  altered[altered.find("SIGNED-DATA") + 1] ^= 1;
  std::string removed = good;
  removed.erase(block, 520);
  const Case cases[] = {
      {"a changed byte of entry data", altered,
       "FAILED (9009): the archive was altered after signing", 4},
      {"the block and the end block cut off", good.substr(0, block),
       "FAILED (9008): the signature block is missing or malformed", 4},
      {"the block removed, the end block kept", removed,
       "FAILED (9008): the signature block is missing or malformed", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("bad.orx", c.file);
    std::filesystem::remove_all(dir_ + "/out");
    Outcome x = Orx("x bad.orx out");
    EXPECT_EQ(x.code, 8) << x.out << x.err;
    EXPECT_NE(x.out.find(std::string("Signature: ") + c.reason), std::string::npos) << x.out;
    EXPECT_NE(x.err.find("refused"), std::string::npos) << x.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/out"));  // nothing written, no folder made
    Outcome t = Orx("t bad.orx");
    EXPECT_EQ(t.code, 8);
    EXPECT_NE(t.out.find(c.reason), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("OK "), std::string::npos);
    Outcome l = Orx("l bad.orx");
    EXPECT_EQ(l.code, 8);
    EXPECT_NE(l.out.find(std::string("Signature: ") + c.reason), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("data.txt"), std::string::npos);  // the list is still shown
    Outcome i = Orx("i bad.orx");
    EXPECT_EQ(i.code, 8);
    EXPECT_NE(i.out.find(std::string("Signature:         ") + c.reason), std::string::npos)
        << i.out;
    Outcome ignored = Orx("x --ignore-signature bad.orx out");
    EXPECT_EQ(ignored.code, c.ignoredExit) << ignored.err;
    EXPECT_NE(ignored.err.find("warning: the signature check of bad.orx failed"),
              std::string::npos) << ignored.err;
    if (c.file.find("SIGNED-DATA") == good.find("SIGNED-DATA") && c.file != altered) {
      EXPECT_EQ(Slurp("out/data.txt"), "SIGNED-DATA " + std::string(5000, 's'));
    }
    EXPECT_EQ(Orx("t --ignore-signature bad.orx").code, c.ignoredExit);
  }
}

TEST_F(CryptoCli, SelfExtractorsAreSignedWholeAndAPresignedArchiveIsWarnedAbout) {
  if (!kRootKeyIsTestKey) GTEST_SKIP() << "the build's root key is not the test key";
#ifdef ORX_SANITIZED_STUB
  GTEST_SKIP() << "a stub built with the sanitizers cannot sit in front of a payload";
#endif
  MakeSigner();
  Put("f.txt", "content");
  ASSERT_EQ(Orx("a -q --sign signer.key --cert signer.cert s.orx f.txt").code, 0);
  // An archive signed on its own does not verify behind a stub: orx sfx says so.
  Outcome wrapped = Orx("sfx -q --stub linux --archive s.orx plain-setup");
  EXPECT_EQ(wrapped.code, 0) << wrapped.err;
  EXPECT_NE(wrapped.err.find("warning: the archive's signature covers the archive file alone"),
            std::string::npos) << wrapped.err;
  EXPECT_EQ(Orx("l plain-setup").code, 8);
  // Signed as a whole it verifies, and stays executable.
  Outcome sfx = Orx("sfx -q --stub linux --sign signer.key --cert signer.cert --archive s.orx setup");
  EXPECT_EQ(sfx.code, 0) << sfx.err;
  // The only word said: the stub trusts the published test root.
  EXPECT_EQ(sfx.err.find("orx sfx: warning: the stub "), 0u) << sfx.err;
  EXPECT_NE(sfx.err.find("trusts the published TEST root key"), std::string::npos) << sfx.err;
  EXPECT_EQ(std::count(sfx.err.begin(), sfx.err.end(), '\n'), 1) << sfx.err;
  EXPECT_NE(Orx("l setup").out.find("Signature: valid, signed by Jane Doe"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/setup").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST_F(CryptoCli, SigningOptionsThatDoNotFit) {
  // No check of the root key is needed here, since no command is expected to end in a valid
  // signature.
  MakeSigner();
  Put("f", "x");
  struct Case {
    std::string args;
    const char* message;
  } cases[] = {
      {"a --sign signer.key s.orx f", "signing needs both --sign KEY and --cert CERT"},
      {"a --sign signer.key --cert signer.cert -v 64k s.orx f", "--sign and -v do not go together"},
      {"a --sign signer.key --cert signer.cert --digest sha1 s.orx f", "digests are sha512, sha256 and md5"},
      {"a --sign signer.pub --cert signer.cert s.orx f", "is not a private key file"},
      {"a --sign signer.key --cert signer.pub s.orx f", "is not a certificate"},
      {"a --sign signer.key --cert signer.cert --sign-time yesterday s.orx f", "--sign-time takes"},
      {"cert --root signer.key --name '" + std::string(93, 'n') + "' signer.pub", "longer than 92"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = Orx(c.args);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A refused command must not leave an archive behind, not even an empty one.
    EXPECT_EQ(Size("s.orx"), -1);
  }
}

TEST_F(CryptoCli, PasswordsFromFilesAndNeverInOutputOrArchive) {
  Put("entry.pw", "Entry-Secret-1\n");
  Put("dir.pw", "Dir-Secret-2\n");
  Put("plain.txt", "PLAINTEXT-MARKER " + std::string(3000, 'p'));
  Outcome a = Orx("a -m3 --password-file entry.pw --header-password-file dir.pw e.orx plain.txt");
  ASSERT_EQ(a.code, 0) << a.err;
  std::string archive = Slurp("e.orx");
  for (const char* secret : {"Entry-Secret-1", "Dir-Secret-2", "PLAINTEXT-MARKER", "plain.txt"})
    EXPECT_EQ(archive.find(secret), std::string::npos) << secret;

  // Without the passwords, and no terminal to ask on: said so, exit code 8; a wrong one is a
  // wrong password, exit code 8 as well.
  Outcome none = Orx("x e.orx out");
  EXPECT_EQ(none.code, 8);
  EXPECT_NE(none.err.find("no password for the directory of e.orx, and no terminal to ask on"),
            std::string::npos) << none.err;
  Outcome wrong = Orx("l -hpWrong e.orx");
  EXPECT_EQ(wrong.code, 8);
  EXPECT_EQ(wrong.err, "orx: wrong password for the directory of e.orx\n");
  Outcome x = Orx("x --password-file entry.pw --header-password-file dir.pw e.orx out");
  ASSERT_EQ(x.code, 0) << x.err;
  EXPECT_EQ(Slurp("out/plain.txt"), "PLAINTEXT-MARKER " + std::string(3000, 'p'));
  Outcome l = Orx("l -hpDir-Secret-2 e.orx");
  EXPECT_EQ(l.code, 0) << l.err;
  EXPECT_NE(l.out.find("plain.txt *"), std::string::npos);
  Outcome t = Orx("t -pEntry-Secret-1 --header-password Dir-Secret-2 e.orx");
  EXPECT_EQ(t.code, 0) << t.err;
  for (const Outcome* o : {&a, &wrong, &x, &l, &t})
    for (const char* secret : {"Entry-Secret-1", "Dir-Secret-2"}) {
      EXPECT_EQ(o->out.find(secret), std::string::npos);
      EXPECT_EQ(o->err.find(secret), std::string::npos);
    }
  // A wrong entry password read from a file is tried once; then nobody can be asked: a wrong
  // password, exit code 8, and no summary.
  Put("bad.pw", "nope\n");
  Outcome bad = Orx("x -y --password-file bad.pw --header-password-file dir.pw e.orx out");
  EXPECT_EQ(bad.code, 8);
  EXPECT_EQ(bad.err, "orx: wrong password for plain.txt\n");
  EXPECT_EQ(bad.out, "");

  // -p alone asks on the terminal; there is none here.
  Outcome ask = Orx("a -p q.orx plain.txt");
  EXPECT_EQ(ask.code, 2);
  EXPECT_NE(ask.err.find("no terminal to ask the password"), std::string::npos);
  EXPECT_EQ(Size("q.orx"), -1);
  // The help warns about passwords on the command line.
  EXPECT_NE(Orx("a --help").out.find("visible\n"), std::string::npos);
}

TEST_F(CryptoCli, AnEmptyPasswordFileIsRefused) {
  Put("plain.txt", "data");
  Put("empty.pw", "");
  Put("blank-line.pw", "\nsecond line\n");
  Put("crlf.pw", "\r\n");
  for (const char* file : {"empty.pw", "blank-line.pw", "crlf.pw"}) {
    for (const char* option : {"--password-file", "--header-password-file"}) {
      std::string args = std::string("a ") + option + " " + file + " e.orx plain.txt";
      SCOPED_TRACE(args);
      Outcome r = Orx(args);
      EXPECT_EQ(r.code, 2);
      EXPECT_NE(r.err.find(std::string("the password file ") + file + " holds no password"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(Size("e.orx"), -1);
    }
  }
}

TEST_F(CryptoCli, VersionNamesTheTestRootKey) {
  Outcome v = Orx("--version");
  EXPECT_EQ(v.code, 0);
  // Compared as two truth values, so the text must appear in a build with the test key and must be
  // absent in every other build.
  EXPECT_EQ(v.out.find("TEST root key") != std::string::npos, kRootKeyIsTestKey == 1) << v.out;
}

}  // namespace
