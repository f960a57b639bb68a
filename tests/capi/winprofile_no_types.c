/* KOVA_NO_WINDOWS_TYPES: the header declares no Windows type, so a name of its own may stay
 * as the code has it. */
#define KOVA_NO_WINDOWS_TYPES
#include <kova/winprofile.h>

typedef struct {
    int low, high;
} DWORD;
enum { TRUE = 7 };

int noTypesKept(void);
int noTypesKept(void) {
    DWORD pair = {1, 2};
    return pair.high == 2 && TRUE == 7 &&
           GetPrivateProfileInt("Window", "Width", 640, "missing.ini") == 640;
}
