/* The C interface, compiled as C: buffers and lengths, null pointers, the held file, the
 * tokenizers, the settings, the durability, the lock timeout, the code page and the dialect. Run in
 * a directory of its own (the first argument). */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <kova/kova.h>

#include "check.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* file = "capi.ini";

/* A result that does not fit is cut at size - 1 bytes and still ends in NUL; the length
 * needed comes back all the same, also with no buffer at all. */
static void buffersAndLengths(void) {
    char buffer[16];
    size_t length = 0;
    CHECK(kova_wpps("Animals", "First", "armadillo", file) == -1);
    CHECK(kova_gpps("animals", "first", "", buffer, sizeof buffer, &length, file) == 9);
    CHECK(length == 9 && strcmp(buffer, "armadillo") == 0);

    memset(buffer, 'x', sizeof buffer);
    CHECK(kova_gpps("Animals", "First", "", buffer, 4, &length, file) == 9);
    CHECK(length == 9 && strcmp(buffer, "arm") == 0 && buffer[4] == 'x');

    length = 0;
    CHECK(kova_gpps("Animals", "First", "", NULL, 0, &length, file) == 9 && length == 9);
    CHECK(kova_gpps("Animals", "First", "", NULL, 100, &length, file) == 9 && length == 9);
    memset(buffer, 'x', sizeof buffer);
    CHECK(kova_gpps("Animals", "First", "", buffer, 0, NULL, file) == 9 && buffer[0] == 'x');
    CHECK(kova_gpps("Animals", "First", "", buffer, 1, &length, file) == 9 && buffer[0] == '\0');

    /* A listing: items each followed by CR, the count as the result. */
    CHECK(kova_wpps("Animals", "Second", "buffalo", file) == -1);
    CHECK(kova_gpps("Animals", "", "x", buffer, sizeof buffer, &length, file) == 2);
    CHECK(strcmp(buffer, "First\rSecond\r") == 0 && length == 13);
}

/* Null pointers: "" where the C++ call takes a string, the erasing NUL for WPPS's entry and
 * pstring; never a crash. */
static void nullPointers(void) {
    char buffer[32];
    size_t length = 0;
    CHECK(kova_wpps(NULL, "Entry", "x", file) == 0);
    CHECK(kova_gpps("Animals", "Missing", NULL, buffer, sizeof buffer, &length, file) == 0);
    CHECK(length == 0 && buffer[0] == '\0');
    CHECK(kova_gppi(NULL, NULL, 42, NULL) == 42);

    CHECK(kova_wpps("Animals", "Second", NULL, file) == -1);
    CHECK(kova_gpps("Animals", "Second", "gone", buffer, sizeof buffer, &length, file) == 0);
    CHECK(strcmp(buffer, "gone") == 0);
    CHECK(kova_wpps("Animals", "Second", NULL, file) == 0 && kova_error_flag() == -1);
    CHECK(strcmp(kova_error_text(kova_error_flag()), "Nothing to erase") == 0);

    CHECK(kova_wpps("Doomed", "Entry", "x", file) == -1);
    CHECK(kova_wpps("Doomed", NULL, NULL, file) == -1);
    CHECK(kova_gpps("", "", "", buffer, sizeof buffer, &length, file) == 1);
    CHECK(strcmp(buffer, "Animals\r") == 0);
}

static void numbersAndCipher(void) {
    char buffer[64];
    size_t length = 0;
    CHECK(kova_wppi("Main", "Port", -5, file) == -1);
    CHECK(kova_gppi("Main", "Port", 0, file) == -5);
    CHECK(kova_wpps("Main", "Huge", "70000", file) == -1);
    CHECK(kova_gppi("Main", "Huge", 3, file) == 3 && kova_error_flag() == 6);
    CHECK(strcmp(kova_error_text(6), "Overflow") == 0);
    CHECK(strcmp(kova_error_text(61), "Disk full") == 0);
    CHECK(strcmp(kova_error_text(0), "") == 0);
    CHECK(strcmp(kova_error_text(1234), "Unknown error") == 0);

    CHECK(kova_wppse("Secret", "Word", "key", "hello", file) == -1);
    CHECK(kova_gpps("Secret", "Word", "", buffer, sizeof buffer, &length, file) == 10);
    CHECK(strcmp(buffer, "hello") != 0);
    CHECK(kova_gppse("Secret", "Word", "", "key", buffer, sizeof buffer, &length, file) == 5);
    CHECK(strcmp(buffer, "hello") == 0 && length == 5);
}

/* A write that fails reports 0 and its error number and leaves the file as it was. */
static void failingWrite(void) {
    const char* locked = "locked.ini";
    const char text[] = "[Main]\r\nPort= 1\r\n";
    char back[64] = {0};
    FILE* out = fopen(locked, "wb");
    CHECK(out != NULL);
    if (!out) return;
    fputs(text, out);
    fclose(out);
    CHECK(chmod(locked, 0444) == 0);
    CHECK(kova_wpps("Main", "Port", "2", locked) == 0 && kova_error_flag() == 70);
    CHECK(strcmp(kova_error_text(kova_error_flag()), "Permission denied") == 0);
    out = fopen(locked, "rb");
    CHECK(out != NULL);
    if (out) {
        CHECK(fread(back, 1, sizeof back - 1, out) == strlen(text));
        fclose(out);
    }
    CHECK(strcmp(back, text) == 0);
    chmod(locked, 0644);
    remove(locked);
}

/* The held file: its trimmed name, calls with other names use it, closing twice. */
static void heldFile(void) {
    char buffer[64];
    size_t length = 0;
    CHECK(kova_held_file(buffer, sizeof buffer, &length) == 0 && length == 0);
    CHECK(kova_open_profile("  capi.ini  ") == -1);
    CHECK(kova_held_file(buffer, sizeof buffer, &length) == 1);
    CHECK(strcmp(buffer, "capi.ini") == 0 && length == 8);
    CHECK(kova_gppi("Main", "Port", 0, "not-there.ini") == -5);
    CHECK(access("not-there.ini", F_OK) != 0);
    CHECK(kova_close_profile() == -1);
    CHECK(kova_close_profile() == 0);
    CHECK(kova_open_profile(NULL) == 0 && kova_error_flag() == 5);
    CHECK(kova_error_reason() == 0);
    CHECK(kova_held_file(NULL, 0, NULL) == 0);
    /* A null name leaves the held file held. */
    CHECK(kova_open_profile("capi.ini") == -1);
    CHECK(kova_open_profile(NULL) == 0 && kova_error_flag() == 5);
    CHECK(kova_held_file(buffer, sizeof buffer, &length) == 1);
    CHECK(kova_close_profile() == -1);
    /* The system's reason beside the number. */
    CHECK(kova_wpps("S", "e", "v", "no-such-dir/x.ini") == 0 && kova_error_flag() == 76);
    CHECK(kova_error_reason() == ENOENT);
    CHECK(kova_wpps("S", "e", "v", file) == -1 && kova_error_reason() == 0);
}

/* A batch: an abandon gives back the file as it was, a commit keeps every write, and a
 * commit without a batch is refused with 5. */
static void batchOfWrites(void) {
    char buffer[64];
    size_t length = 0;
    CHECK(kova_wpps("Batch", "kept", "0", file) == -1);
    CHECK(kova_commit_writes() == 0 && kova_error_flag() == 5);
    CHECK(kova_begin_writes() == 0 && kova_error_flag() == 5); /* nothing is held */
    CHECK(kova_open_profile(file) == -1);
    CHECK(kova_begin_writes() == -1);
    CHECK(kova_wpps("Batch", "kept", "a longer value", file) == -1);
    CHECK(kova_wpps("Batch", "gone", "x", file) == -1);
    CHECK(kova_abandon_writes() == -1);
    CHECK(kova_gpps("Batch", "", "", buffer, sizeof buffer, &length, file) == 1);
    CHECK(strcmp(buffer, "kept=0\r") == 0);
    CHECK(kova_begin_writes() == -1);
    CHECK(kova_wpps("Batch", "kept", "1", file) == -1);
    CHECK(kova_wpps("Batch", "added", "2", file) == -1);
    CHECK(kova_commit_writes() == -1);
    CHECK(kova_close_profile() == -1);
    CHECK(kova_gpps("Batch", "", "", buffer, sizeof buffer, &length, file) == 2);
    CHECK(strcmp(buffer, "kept=1\radded=2\r") == 0);
    /* No journal left, or an idle one (too short to hold a header), which durable writes keep. */
    struct stat journal;
    CHECK(stat("capi.ini-journal", &journal) != 0 || (S_ISREG(journal.st_mode) && journal.st_size < 56));
}

/* Tokenizers keep their place between calls; a piece too long for the buffer is cut. */
static void tokenizers(void) {
    char name[16];
    char value[16];
    size_t nameLength = 0;
    size_t valueLength = 0;
    kova_get_next_str("dogs/cats/birds", "/", name, sizeof name, &nameLength);
    CHECK(strcmp(name, "dogs") == 0);
    kova_get_next_str("", "/", name, 3, &nameLength);
    CHECK(strcmp(name, "ca") == 0 && nameLength == 4);
    kova_get_next_str(NULL, "/", name, sizeof name, &nameLength);
    CHECK(strcmp(name, "birds") == 0);

    CHECK(kova_get_next_int(" 1, 2", ",") == 1);
    CHECK(kova_get_next_int("", ",") == 2);

    kova_get_next_entry("a=1=2\rb\r", name, sizeof name, &nameLength, value, sizeof value,
                        &valueLength);
    CHECK(strcmp(name, "a") == 0 && strcmp(value, "1=2") == 0 && valueLength == 3);
    kova_get_next_entry("", name, sizeof name, NULL, value, sizeof value, NULL);
    CHECK(strcmp(name, "b") == 0 && strcmp(value, "") == 0);
}

/* The settings change the blocks the library works in, never its results. */
static void settings(void) {
    size_t first = 0, most = 0, move = 0;
    char buffer[64];
    size_t length = 0;
    kova_get_block_lengths(&first, &most, &move);
    CHECK(first == 128 && most == 262144 && move == 1048576);
    CHECK(kova_read_ahead_length() == 65536);
    kova_set_block_lengths(1, 2, 1);
    kova_set_read_ahead_length(3);
    CHECK(kova_wpps("Animals", "Third", "chinchilla", file) == -1);
    CHECK(kova_gpps("Animals", "Third", "", buffer, sizeof buffer, &length, file) == 10);
    CHECK(strcmp(buffer, "chinchilla") == 0);
    kova_get_block_lengths(&first, &most, NULL);
    CHECK(first == 1 && most == 2 && kova_read_ahead_length() == 3);
    kova_set_block_lengths(128, 262144, 1048576);
    kova_set_read_ahead_length(65536);
}

/* The durability, the lock timeout and the code page: set and read back; a level or page
 * that does not exist is refused and changes nothing; the code page decides which names
 * match. */
static void safetyAndNames(void) {
    char buffer[16];
    size_t length = 0;
    CHECK(kova_durability() == KOVA_DURABLE);
    CHECK(kova_set_durability(KOVA_CONSISTENT) == -1 && kova_error_flag() == 0);
    CHECK(kova_durability() == KOVA_CONSISTENT);
    CHECK(kova_set_durability(7) == 0 && kova_error_flag() == 5);
    CHECK(kova_durability() == KOVA_CONSISTENT);
    CHECK(kova_set_durability(KOVA_DURABLE) == -1 && kova_durability() == KOVA_DURABLE);

    CHECK(kova_lock_timeout() == 5000);
    kova_set_lock_timeout(20);
    CHECK(kova_lock_timeout() == 20);
    kova_set_lock_timeout(5000);

    CHECK(kova_code_page() == KOVA_CP437);
    CHECK(kova_wpps("B\xC3\xA4r", "k", "1", file) == -1); /* [Bär] */
    CHECK(kova_gpps("B\xC3\x84R", "k", "none", buffer, sizeof buffer, &length, file) == 0);
    CHECK(strcmp(buffer, "none") == 0); /* byte by byte, [BÄR] is another section */
    CHECK(kova_set_code_page(KOVA_UTF8) == -1 && kova_code_page() == KOVA_UTF8);
    CHECK(kova_gpps("B\xC3\x84R", "k", "none", buffer, sizeof buffer, &length, file) == 1);
    CHECK(strcmp(buffer, "1") == 0);
    CHECK(kova_set_code_page(9) == 0 && kova_error_flag() == 5);
    CHECK(kova_code_page() == KOVA_UTF8);
    CHECK(kova_set_code_page(KOVA_CP437) == -1 && kova_code_page() == KOVA_CP437);
}

/* The whole file, at most size - 1 bytes, into buffer. */
static void readAll(const char* name, char* buffer, size_t size) {
    FILE* in = fopen(name, "rb");
    size_t n = 0;
    if (in) {
        n = fread(buffer, 1, size - 1, in);
        fclose(in);
    }
    buffer[n] = '\0';
}

static void writeAll(const char* name, const char* text) {
    FILE* out = fopen(name, "wb");
    if (!out) return;
    fputs(text, out);
    fclose(out);
}

/* The dialect of the thread: the config rules for the four calls while it is chosen, the
 * classic ones before and after; a dialect that does not exist refused. */
static void dialects(void) {
    const char* conf = "capi.conf";
    char buffer[256];
    size_t length = 0;
    writeAll(conf, "# defaults\n[Journal]\n#Storage=auto\n\n[Unit]\nDescription = x\n"
                   "[Journal]\nSeal = yes\n");
    CHECK(kova_dialect() == KOVA_CLASSIC);
    CHECK(kova_gpps("Unit", "Description", "none", buffer, sizeof buffer, &length, conf) == 0);
    CHECK(kova_set_dialect(7) == 0 && kova_error_flag() == 5 && kova_dialect() == KOVA_CLASSIC);
    CHECK(kova_set_dialect(KOVA_CONFIG) == -1 && kova_dialect() == KOVA_CONFIG);

    CHECK(kova_gpps("unit", "description", "none", buffer, sizeof buffer, &length, conf) == 1);
    CHECK(strcmp(buffer, "x") == 0 && length == 1);
    CHECK(kova_gpps("Unit", "Missing", "none", buffer, sizeof buffer, &length, conf) == 0);
    CHECK(strcmp(buffer, "none") == 0);
    CHECK(kova_gpps("", "", "", buffer, sizeof buffer, &length, conf) == 2);
    CHECK(strcmp(buffer, "Journal\rUnit\r") == 0);
    CHECK(kova_wpps("Journal", "Storage", "volatile", conf) == -1);
    CHECK(kova_wppi("Unit", "Port", 80, conf) == -1);
    CHECK(kova_gppi("Unit", "Port", 0, conf) == 80);
    CHECK(kova_gpps("Journal", "", "", buffer, sizeof buffer, &length, conf) == 2);
    CHECK(strcmp(buffer, "Seal=yes\rStorage=volatile\r") == 0); /* in the last block */
    CHECK(kova_gpps("Journal", "", "names", buffer, sizeof buffer, &length, conf) == 2);
    CHECK(strcmp(buffer, "Seal\rStorage\r") == 0);
    readAll(conf, buffer, sizeof buffer);
    CHECK(strcmp(buffer, "# defaults\n[Journal]\n#Storage=auto\n\n[Unit]\nDescription = x\n"
                         "Port = 80\n[Journal]\nSeal = yes\nStorage = volatile\n") == 0);

    /* Refusals with their numbers, the file as it was. */
    CHECK(kova_wpps("Unit", "a=b", "1", conf) == 0 && kova_error_flag() == 81);
    CHECK(kova_wpps("Un]it", "a", "1", conf) == 0 && kova_error_flag() == 80);
    CHECK(kova_wpps("Unit", "a", "1\n[x]", conf) == 0 && kova_error_flag() == 82);
    CHECK(strcmp(kova_error_text(82), "Bad entry value: holding a line end") == 0);
    readAll(conf, buffer, sizeof buffer);
    CHECK(strstr(buffer, "a=") == NULL && strstr(buffer, "[x]") == NULL);

    /* Erasing: the entry (pstring null), every block of the section (entry null). */
    CHECK(kova_wpps("Unit", "Port", NULL, conf) == -1);
    CHECK(kova_wpps("Unit", "Port", NULL, conf) == 0 && kova_error_flag() == -1);
    CHECK(kova_wpps("Journal", NULL, NULL, conf) == -1);
    readAll(conf, buffer, sizeof buffer);
    CHECK(strcmp(buffer, "# defaults\n[Unit]\nDescription = x\n") == 0);

    /* Each thread has its own dialect; classic again for the rest. */
    CHECK(kova_set_dialect(KOVA_WINDOWS) == -1 && kova_dialect() == KOVA_WINDOWS);
    CHECK(kova_gpps("Unit", "Description", "none", buffer, sizeof buffer, &length, conf) == 1);
    CHECK(kova_set_dialect(KOVA_CLASSIC) == -1 && kova_dialect() == KOVA_CLASSIC);
    CHECK(kova_gpps("Unit", "Description", "none", buffer, sizeof buffer, &length, conf) == 0);
    remove(conf);
}

int main(int argc, char** argv) {
    if (argc != 2 || chdir(argv[1]) != 0) {
        printf("usage: capi_test directory\n");
        return 2;
    }
    remove(file);
    CHECK(strcmp(kova_version(), KOVA_VERSION_STRING) == 0);
    CHECK(KOVA_VERSION_NUMBER >= 10100);
    buffersAndLengths();
    nullPointers();
    numbersAndCipher();
    failingWrite();
    heldFile();
    batchOfWrites();
    tokenizers();
    settings();
    safetyAndNames();
    dialects();
    remove(file);
    return failures == 0 ? 0 : 1;
}
