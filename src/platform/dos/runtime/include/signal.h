// The DOS runtime's signals: SIGINT is Ctrl-Break (INT 23h), recorded when
// DOS reports it and delivered where the library next calls DOS or polls.
#ifndef ZEDEVU_DOS_SIGNAL_H
#define ZEDEVU_DOS_SIGNAL_H

#ifdef __cplusplus
extern "C" {
#endif

typedef int sig_atomic_t;
typedef void (*sighandler_t)(int);

#define SIGINT 2
#define SIG_DFL ((sighandler_t)0)
#define SIG_IGN ((sighandler_t)1)
#define SIG_ERR ((sighandler_t)-1)

sighandler_t signal(int signal_number, sighandler_t handler);
int raise(int signal_number);

#ifdef __cplusplus
}
#endif

#endif
