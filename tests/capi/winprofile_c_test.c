/* The Windows profile functions compiled as C and called by their unsuffixed names with the
 * Windows types, as code ported from Windows calls them; the two other files of the program
 * include the header after types of their own. Run in a directory of its own (the first
 * argument). */
#define _POSIX_C_SOURCE 200809L

#include <kova/winprofile.h>

#include "check.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char* file = "ported.ini";

/* What a ported settings routine does: write, read back, list, erase. */
static void settingsRoundTrip(void) {
    char buffer[64];
    CHECK(WritePrivateProfileString("Window", "Width", "640", file) != 0);
    CHECK(WritePrivateProfileString("Window", "Title", "\" My App \"", file) != 0);
    CHECK(WritePrivateProfileString("Paths", "Data", "/srv/app", file) != 0);
    CHECK(GetPrivateProfileInt("window", "width", 0, file) == 640);
    CHECK(GetPrivateProfileInt("Window", "Height", 480, file) == 480);
    CHECK(GetPrivateProfileString("Window", "Title", "", buffer, sizeof buffer, file) == 8);
    CHECK(strcmp(buffer, " My App ") == 0);
    CHECK(GetPrivateProfileString("Window", "Missing", "fallback  ", buffer, sizeof buffer,
                                  file) == 8);
    CHECK(strcmp(buffer, "fallback") == 0);

    /* The listings end in two NULs. */
    CHECK(GetPrivateProfileSectionNames(buffer, sizeof buffer, file) == 13);
    CHECK(memcmp(buffer, "Window\0Paths\0\0", 14) == 0);
    CHECK(GetPrivateProfileString("Window", NULL, "", buffer, sizeof buffer, file) == 12);
    CHECK(memcmp(buffer, "Width\0Title\0\0", 13) == 0);
    CHECK(GetPrivateProfileSection("Paths", buffer, sizeof buffer, file) == 14);
    CHECK(memcmp(buffer, "Data=/srv/app\0\0", 15) == 0);

    /* Too small: size - 1 for a string, size - 2 for a listing. */
    CHECK(GetPrivateProfileString("Paths", "Data", "", buffer, 4, file) == 3);
    CHECK(strcmp(buffer, "/sr") == 0);
    CHECK(GetPrivateProfileSectionNames(buffer, 5, file) == 3);
    CHECK(memcmp(buffer, "Win\0\0", 5) == 0);

    CHECK(WritePrivateProfileSection("Paths", "Data=/tmp\0Logs=/var/log\0", file) != 0);
    CHECK(WritePrivateProfileString("Window", "Title", NULL, file) != 0);
    CHECK(WritePrivateProfileString("Window", NULL, NULL, file) != 0);
    {
        FILE* in = fopen(file, "rb");
        char bytes[128];
        size_t n = 0;
        CHECK(in != NULL);
        if (in) {
            n = fread(bytes, 1, sizeof bytes, in);
            fclose(in);
        }
        CHECK(n == 35 && memcmp(bytes, "[Paths]\r\nData=/tmp\r\nLogs=/var/log\r\n", 35) == 0);
    }
}

/* Negative numbers come back as their two's complement, as from Windows. */
static void integers(void) {
    CHECK(WritePrivateProfileString("N", "minus", "-5", file) != 0);
    CHECK(WritePrivateProfileString("N", "hex", "0x1f", file) != 0);
    CHECK((int)GetPrivateProfileInt("N", "minus", 0, file) == -5);
    CHECK(GetPrivateProfileInt("N", "hex", 0, file) == 31);
    CHECK((int)GetPrivateProfileInt("N", "none", -7, file) == -7);
}

/* The Windows types as ported code holds the results; a struct written and read back. */
struct Placement {
    INT left, top;
    UINT width, height;
};
static void windowsTypes(void) {
    char text[16];
    LPSTR buffer = text;
    LPCSTR name = file;
    LPCTSTR app = "Types";
    struct Placement placement = {-10, 20, 640, 480};
    struct Placement saved = {0, 0, 0, 0};
    BOOL ok = WritePrivateProfileString(app, "Name", "typed", name);
    DWORD n = GetPrivateProfileString(app, "Name", "", buffer, sizeof text, name);
    UINT width;
    CHECK(ok == TRUE);
    CHECK(n == 5 && strcmp(buffer, "typed") == 0);
    CHECK(sizeof(DWORD) == 4);
    CHECK(WritePrivateProfileStruct(app, "Placement", &placement, sizeof placement, name) != FALSE);
    CHECK(GetPrivateProfileStruct(app, "Placement", &saved, sizeof saved, name) == TRUE);
    CHECK(saved.left == -10 && saved.top == 20 && saved.width == 640 && saved.height == 480);
    CHECK(GetPrivateProfileStruct(app, "Placement", &saved, sizeof saved - 1, name) == FALSE);
    width = GetPrivateProfileInt(app, "Width", 800, name);
    CHECK(width == 800);
    {
        LPTSTR out = text;
        CHECK(GetPrivateProfileString("section1", "name1", "default", out, sizeof text, "") == 7);
        CHECK(strcmp(out, "default") == 0);
    }
}

/* win.ini in the Windows directory, here the run's directory. */
static void winIni(void) {
    char buffer[32];
    kova_set_windows_directory(".");
    CHECK(WriteProfileString("intl", "sLanguage", "enu") != 0);
    CHECK(GetProfileString("intl", "sLanguage", "", buffer, sizeof buffer) == 3);
    CHECK(strcmp(buffer, "enu") == 0);
    CHECK(GetProfileInt("intl", "iCountry", 1) == 1);
    CHECK(WriteProfileSection("windows", "load=\0run=\0") != 0);
    CHECK(GetProfileSection("windows", buffer, sizeof buffer) == 11);
    CHECK(memcmp(buffer, "load=\0run=\0\0", 12) == 0);
    CHECK(access("win.ini", F_OK) == 0);
    remove("win.ini");
    kova_set_windows_directory(NULL);
}

int ownTypesKept(void);
int noTypesKept(void);

/* A line end in any argument is refused and the file is left as it was. */
static void refused(void) {
    char buffer[64];
    CHECK(WritePrivateProfileString("N", "bad", "a\r\n[Evil]", file) == 0);
    CHECK(GetPrivateProfileSectionNames(buffer, sizeof buffer, file) == 8);
    CHECK(memcmp(buffer, "Paths\0N\0\0", 9) == 0);
    CHECK(WritePrivateProfileString(NULL, "k", "v", file) == 0);
}

int main(int argc, char** argv) {
    if (argc != 2 || chdir(argv[1]) != 0) {
        printf("usage: winprofile_c_test directory\n");
        return 2;
    }
    remove(file);
    kova_set_windows_directory(NULL);
    settingsRoundTrip();
    integers();
    refused();
    windowsTypes();
    winIni();
    CHECK(ownTypesKept());
    CHECK(noTypesKept());
    remove(file);
    return failures == 0 ? 0 : 1;
}
