/* Code that has the Windows types already, as a Windows header leaves them (its guard
 * _WINDEF_ defined): the header adds none, so these different ones stand. */
#include <stdint.h>

#define _WINDEF_
typedef unsigned long DWORD;
typedef long BOOL;
#define TRUE 1L

#include <kova/winprofile.h>

int ownTypesKept(void);
int ownTypesKept(void) {
    DWORD width = GetPrivateProfileInt("Window", "Width", 640, "missing.ini");
    BOOL ok = sizeof(DWORD) == sizeof(unsigned long) && width == 640;
    return ok == TRUE;
}
