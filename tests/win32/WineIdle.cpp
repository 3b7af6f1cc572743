// Does nothing until it is ended: scripts/test-windows keeps it running beside the tests.
#include <windows.h>

int main()
{
    ::Sleep(INFINITE);
}
