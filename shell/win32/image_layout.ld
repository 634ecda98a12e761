/* The Windows stub's image in three sections instead of the linker's five: code, constants and
   the import tables in .text, then .bss and .rsrc. Every section is padded to the file alignment
   (512 bytes) in the file, so each one fewer saves about 256 bytes on average; and the headers
   with three section headers fit in the first 512 bytes, which with five need 1024. The import
   address table at the start of .text is where the system's own programs keep it: the loader
   makes it writable while it binds the imports. The stub has no initialised writable data: .data
   stays empty and takes no section (a variable there would add one, and 512 bytes of headers).
   The linker sets the import directories from the symbols .idata$2 (descriptors), $4 (their end),
   $5 and $6 (the address table and its end), as relative addresses; without them it would look
   for a section named .idata. */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + (__section_alignment__ < 0x1000 ? . : __section_alignment__) :
  {
    /* The import tables first, as the linker lays them out in a section of their own. */
    ".idata$2" = . - __image_base__;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    ".idata$4" = . - __image_base__;
    KEEP (SORT(*)(.idata$4))
    ".idata$5" = . - __image_base__;
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    ".idata$6" = . - __image_base__;
    KEEP (SORT(*)(.idata$6))
    /* .idata$7 of the import libraries' tail members holds the DLL's name; each function's
       member has one too, 4 bytes whose only use is to pull the library's head member into
       the link (done by then): 480 bytes that nothing reads, dropped below. */
    KEEP (SORT(*)(EXCLUDE_FILE (*s[0-9][0-9][0-9][0-9][0-9].o) .idata$7))
    . = ALIGN(4);
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    ___CTOR_LIST__ = .;
    __CTOR_LIST__ = .;
    LONG (-1);
    KEEP (*(.ctors));
    KEEP (*(.ctor));
    KEEP (*(SORT_BY_NAME(.ctors.*)));
    LONG (0);
    ___DTOR_LIST__ = .;
    __DTOR_LIST__ = .;
    LONG (-1);
    KEEP (*(.dtors));
    KEEP (*(.dtor));
    KEEP (*(SORT_BY_NAME(.dtors.*)));
    LONG (0);
    *(.rdata)
    *(SORT(.rdata$*))
  }
  .data BLOCK(__section_alignment__) :
  {
    __data_start__ = .;
    *(.data)
    *(.data2)
    *(SORT(.data$*))
    __data_end__ = .;
  }
  .bss BLOCK(__section_alignment__) :
  {
    __bss_start__ = .;
    *(.bss)
    *(COMMON)
    __bss_end__ = .;
  }
  /DISCARD/ :
  {
    *(.idata$7)
    *(.debug$S)
    *(.debug$T)
    *(.debug$F)
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
    *(.eh_frame*)
  }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
}
