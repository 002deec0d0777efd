/* crashprobe: reads through a null pointer. Under scripts/wine-run.sh it
   must end at once with a failure status and a line on stderr, never wait
   for a debugger. */
#include <stdio.h>

int main(void) {
    volatile int *nothing = 0;
    fprintf(stderr, "crashprobe: reading through a null pointer\n");
    return *nothing;
}
