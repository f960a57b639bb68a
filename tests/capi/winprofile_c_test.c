/* The Windows profile functions compiled as C and called by their unsuffixed names, as code
 * ported from Windows calls them. Run in a directory of its own (the first argument). */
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
    remove(file);
    return failures == 0 ? 0 : 1;
}
