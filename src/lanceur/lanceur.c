/* brenza-desktop as users start it: SIGTERM, SIGINT and SIGHUP are blocked by the process's
 * very first instructions, then the program proper beside this file takes over by exec. The
 * mask and a signal that came meanwhile go with it; the program takes them once its handlers
 * exist. Loading the program and its libraries takes up to a second on a busy machine, during
 * which such a signal would otherwise end it with nothing saved. Only the kernel's own exec
 * of this file (microseconds) comes before the mask. A signal ignored by whoever started us
 * (nohup) is left ignored: the exec keeps the ignore, and the program installs no handler
 * over it. */
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char PROGRAMME[] = "brenza-desktop-programme";

#if defined(__x86_64__)
/* The entry point (-e): rt_sigprocmask(SIG_BLOCK, {TERM, INT, HUP}) by a system call, before
 * the C library starts, then its usual entry _start. The kernel starts a process with every
 * register but the stack pointer at zero, which _start relies on for %rdx: it stays zero. */
__attribute__((used)) static const unsigned long masque_sortie =
    (1UL << (SIGTERM - 1)) | (1UL << (SIGINT - 1)) | (1UL << (SIGHUP - 1));
__asm__(".text\n"
        ".globl lanceur_entree\n"
        ".type lanceur_entree, @function\n"
        "lanceur_entree:\n"
        "  mov $14, %eax\n"              /* rt_sigprocmask */
        "  xor %edi, %edi\n"             /* SIG_BLOCK */
        "  lea masque_sortie(%rip), %rsi\n"
        "  xor %edx, %edx\n"             /* no old mask */
        "  mov $8, %r10d\n"              /* the size of the kernel's mask */
        "  syscall\n"
        "  xor %edx, %edx\n"
        "  jmp _start\n");
#endif

int main(int argc, char** argv)
{
    (void)argc;
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGHUP);
    sigset_t avant;
    sigprocmask(SIG_BLOCK, &s, &avant);

    char chemin[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", chemin, sizeof chemin - sizeof PROGRAMME);
    if (n > 0) {
        chemin[n] = '\0';
        char* fin = strrchr(chemin, '/');
        if (fin) {
            memcpy(fin + 1, PROGRAMME, sizeof PROGRAMME);
            execv(chemin, argv);
        }
    }
    const int e = n > 0 ? errno : ENOENT;
    sigprocmask(SIG_SETMASK, &avant, NULL);
    fprintf(stderr, "brenza-desktop : %s introuvable à côté du lanceur : %s\n", PROGRAMME, strerror(e));
    return 127;
}
