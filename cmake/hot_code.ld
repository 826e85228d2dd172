/* The code a run executes, gathered at the start of the static
   executable's text, in front of the rest of the C and C++ libraries, and
   the constants it reads in one place of its read-only data.

   The kernel maps the pages of an executable around each page a process
   first touches, 64 KiB at a time, and a run's memory counts all of them.
   Spread among the libraries' other code, the few functions a run calls
   brought nearly the whole executable in; gathered here, a run maps the
   first few blocks of it. Nothing here changes what the program does: a
   member a C library does not have is passed over, and code not named
   here stays where it was, only further away.

   The members are those a run calls, as the benchmark's runs showed them
   (a full list, a failing run, a refused argument, the C and UTF-8
   locales): all of the program's own code, the start-up and exit of a
   static executable, memory, the system calls, the locale's character set,
   and the string functions in the variants a current x86-64 processor
   takes (AVX2, EVEX, AVX-512). Added to the default linker script with
   -T; see the executable teldir in CMakeLists.txt. */

SECTIONS
{
  .text.run :
  {
    /* The program, and what a C++ executable starts and ends with. */
    *libteldir_core.a:*(EXCLUDE_FILE (*terminal.cpp.o *cursor_query.cpp.o) .text
                        EXCLUDE_FILE (*terminal.cpp.o *cursor_query.cpp.o) .text.*)
    *main.cpp.o(.text .text.*)
    *rcrt1.o(.text .text.*)
    *crt?.o(.text .text.*)
    *crtbeginS.o(.text .text.*)
    *crtendS.o(.text .text.*)
    KEEP (*(SORT_NONE(.fini)))

    /* Start-up and exit of a static executable. */
    *libc.a:libc-start.o(.text .text.*)
    *libc.a:libc-tls.o(.text .text.*)
    *libc.a:libc_early_init.o(.text .text.*)
    *libc.a:libc-cleanup.o(.text .text.*)
    *libc.a:init-first.o(.text .text.*)
    *libc.a:init-misc.o(.text .text.*)
    *libc.a:dl-support.o(.text .text.*)
    *libc.a:dl-reloc-static-pie.o(.text .text.*)
    *libc.a:dl-reloc.o(.text .text.*)
    *libc.a:dl-tunables.o(.text .text.*)
    *libc.a:dl-load.o(.text .text.*)
    *libc.a:dl-lookup.o(.text .text.*)
    *libc.a:dl-object.o(.text .text.*)
    *libc.a:dl-origin.o(.text .text.*)
    *libc.a:dl-setup_hash.o(.text .text.*)
    *libc.a:dl-debug.o(.text .text.*)
    *libc.a:dl-early_allocate.o(.text .text.*)
    *libc.a:dl-tls.o(.text .text.*)
    *libc.a:dl-tls_init_tp.o(.text .text.*)
    *libc.a:dl-find_object.o(.text .text.*)
    *libc.a:dl-profstub.o(.text .text.*)
    *libc.a:cpu_features.o(.text .text.*)
    *libc.a:cacheinfo.o(.text .text.*)
    *libc.a:elision-conf.o(.text .text.*)
    *libc.a:pthread_mutex_conf.o(.text .text.*)
    *libc.a:pthread_mutex_lock.o(.text .text.*)
    *libc.a:pthread_mutex_unlock.o(.text .text.*)
    *libc.a:pthread_once.o(.text .text.*)
    *libc.a:pthread_rwlock_unlock.o(.text .text.*)
    *libc.a:pthread_rwlock_wrlock.o(.text .text.*)
    *libc.a:pthread_sigmask.o(.text .text.*)
    *libc.a:cxa_atexit.o(.text .text.*)
    *libc.a:exit.o(.text .text.*)
    *libc.a:_exit.o(.text .text.*)
    *libc.a:allocrtsig.o(.text .text.*)
    *libc.a:getrandom.o(.text .text.*)
    *libc.a:getrlimit64.o(.text .text.*)
    *libc.a:mprotect.o(.text .text.*)
    *libc.a:errno-loc.o(.text .text.*)
    *libc.a:ctype-info.o(.text .text.*)
    *libc.a:cleanup_compat.o(.text .text.*)
    *libc.a:getenv.o(.text .text.*)

    /* Memory. */
    *libc.a:malloc.o(.text .text.*)
    *libc.a:madvise.o(.text .text.*)
    *libc.a:getpagesize.o(.text .text.*)
    *libc.a:morecore.o(.text .text.*)
    *libc.a:brk.o(.text .text.*)
    *libc.a:sbrk.o(.text .text.*)
    *libc.a:genops.o(.text .text.*)

    /* System calls and signals. */
    *libc.a:access.o(.text .text.*)
    *libc.a:close.o(.text .text.*)
    *libc.a:fcntl64.o(.text .text.*)
    *libc.a:fcntl_nocancel.o(.text .text.*)
    *libc.a:fdatasync.o(.text .text.*)
    *libc.a:fstat64.o(.text .text.*)
    *libc.a:fstatat64.o(.text .text.*)
    *libc.a:getdents64.o(.text .text.*)
    *libc.a:getpid.o(.text .text.*)
    *libc.a:isatty.o(.text .text.*)
    *libc.a:tcgetattr.o(.text .text.*)
    *libc.a:linkat.o(.text .text.*)
    *libc.a:open64.o(.text .text.*)
    *libc.a:openat64.o(.text .text.*)
    *libc.a:openat_2.o(.text .text.*)
    *libc.a:poll.o(.text .text.*)
    *libc.a:pread64.o(.text .text.*)
    *libc.a:renameat.o(.text .text.*)
    *libc.a:write.o(.text .text.*)
    *libc.a:writev.o(.text .text.*)
    *libc.a:libc_sigaction.o(.text .text.*)
    *libc.a:sigaction.o(.text .text.*)
    *libc.a:sigaddset.o(.text .text.*)
    *libc.a:sigempty.o(.text .text.*)
    *libc.a:sigismem.o(.text .text.*)
    *libc.a:sigpending.o(.text .text.*)
    *libc.a:sigprocmask.o(.text .text.*)
    *libc.a:setjmp.o(.text .text.*)
    *libc.a:sigjmp.o(.text .text.*)
    *libc.a:bsd-_setjmp.o(.text .text.*)

    /* The locale's character set. */
    *libc.a:setlocale.o(.text .text.*)
    *libc.a:findlocale.o(.text .text.*)
    *libc.a:lc-ctype.o(.text .text.*)
    *libc.a:nl_langinfo.o(.text .text.*)
    *libc.a:nl_langinfo_l.o(.text .text.*)
    *libc.a:mb_cur_max.o(.text .text.*)

    /* String functions: the choosers, which all run at start-up, and the
       variants they choose. */
    *libc.a:memchr.o(.text .text.*)
    *libc.a:memcmp.o(.text .text.*)
    *libc.a:memcpy.o(.text .text.*)
    *libc.a:memmove.o(.text .text.*)
    *libc.a:mempcpy.o(.text .text.*)
    *libc.a:memset.o(.text .text.*)
    *libc.a:rawmemchr.o(.text .text.*)
    *libc.a:stpcpy.o(.text .text.*)
    *libc.a:stpncpy.o(.text .text.*)
    *libc.a:strcasecmp_l.o(.text .text.*)
    *libc.a:strchr.o(.text .text.*)
    *libc.a:strchrnul.o(.text .text.*)
    *libc.a:strcmp.o(.text .text.*)
    *libc.a:strcpy.o(.text .text.*)
    *libc.a:strcspn.o(.text .text.*)
    *libc.a:strlen.o(.text .text.*)
    *libc.a:strncase_l.o(.text .text.*)
    *libc.a:strncmp.o(.text .text.*)
    *libc.a:strnlen.o(.text .text.*)
    *libc.a:strrchr.o(.text .text.*)
    *libc.a:strspn.o(.text .text.*)
    *libc.a:strstr.o(.text .text.*)
    *libc.a:wcslen.o(.text .text.*)
    *libc.a:wcsnlen.o(.text .text.*)
    *libc.a:wmemchr.o(.text .text.*)
    *libc.a:wmemset.o(.text .text.*)
    *libc.a:memchr-evex.o(.text .text.*)
    *libc.a:memcmp-evex-movbe.o(.text .text.*)
    *libc.a:memcmp-avx2-movbe.o(.text .text.*)
    *libc.a:memchr-avx2.o(.text .text.*)
    *libc.a:memmove-avx512-unaligned-erms.o(.text .text.*)
    *libc.a:memmove-evex-unaligned-erms.o(.text .text.*)
    *libc.a:memmove-avx-unaligned-erms.o(.text .text.*)
    *libc.a:memset-avx512-unaligned-erms.o(.text .text.*)
    *libc.a:memset-evex-unaligned-erms.o(.text .text.*)
    *libc.a:memset-avx2-unaligned-erms.o(.text .text.*)
    *libc.a:strcmp-evex.o(.text .text.*)
    *libc.a:strcmp-avx2.o(.text .text.*)
    *libc.a:strlen-evex.o(.text .text.*)
    *libc.a:strlen-avx2.o(.text .text.*)
    *libc.a:strncmp-evex.o(.text .text.*)
    *libc.a:strncmp-avx2.o(.text .text.*)
    *libc.a:strrchr-evex.o(.text .text.*)
    *libc.a:strrchr-avx2.o(.text .text.*)

    /* The C++ library's start-up. */
    *libstdc++.a:eh_alloc.o(.text .text.*)
    *libstdc++.a:memory_resource.o(.text .text.*)
    *libstdc++.a:system_error.o(.text .text.*)
    *libstdc++.a:new_op.o(.text .text.*)
    *libstdc++.a:new_opv.o(.text .text.*)
    *libstdc++.a:del_op.o(.text .text.*)
    *libstdc++.a:del_ops.o(.text .text.*)
    *libstdc++.a:del_opv.o(.text .text.*)
    *libstdc++.a:tree.o(.text .text.*)

    /* Last, what only some runs need, so that a run into a pipe or a file
       does not reach it: the terminal, and the error path's exceptions. */
    *libteldir_core.a:terminal.cpp.o(.text .text.*)
    *libteldir_core.a:cursor_query.cpp.o(.text .text.*)
    *libc.a:tcsetattr.o(.text .text.*)
    *libc.a:ioctl.o(.text .text.*)
    *libc.a:read.o(.text .text.*)
    *libgcc_eh.a:unwind-dw2.o(.text .text.*)
    *libgcc_eh.a:unwind-dw2-fde-dip.o(.text .text.*)
    *libstdc++.a:class_type_info.o(.text .text.*)
    *libstdc++.a:cow-stdexcept.o(.text .text.*)
    *libstdc++.a:cow-string-inst.o(.text .text.*)
    *libstdc++.a:cxx11-stdexcept.o(.text .text.*)
    *libstdc++.a:eh_catch.o(.text .text.*)
    *libstdc++.a:eh_exception.o(.text .text.*)
    *libstdc++.a:eh_globals.o(.text .text.*)
    *libstdc++.a:eh_personality.o(.text .text.*)
    *libstdc++.a:eh_terminate.o(.text .text.*)
    *libstdc++.a:eh_throw.o(.text .text.*)
    *libstdc++.a:stdexcept.o(.text .text.*)
    *libstdc++.a:tinfo.o(.text .text.*)
  }
}
INSERT BEFORE .text;

/* The constants a run reads, gathered likewise behind the rest of the
   read-only data (in front of it they would land in the code's segment):
   the program's own, and those of the start-up (the processor's features,
   the tunables, the library paths of a static executable). */
SECTIONS
{
  .rodata.run :
  {
    *libteldir_core.a:*(.rodata .rodata.*)
    *main.cpp.o(.rodata .rodata.*)
    *libc.a:libc-start.o(.rodata .rodata.*)
    *libc.a:dl-support.o(.rodata .rodata.*)
    *libc.a:dl-tunables.o(.rodata .rodata.*)
    *libc.a:dl-load.o(.rodata .rodata.*)
    *libc.a:varshift.o(.rodata .rodata.*)
  }
}
INSERT AFTER .rodata;
