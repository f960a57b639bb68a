// Files in the style of each kind of Linux configuration file, of our own writing, with what
// a write to them must look like. Written with LF line ends; the tests make CR LF and CR
// copies of each.
#pragma once

#include <string>
#include <vector>

namespace kovatest {

// Supplies the sample texts that the parser comparison tests copy, read and rewrite. Each row
// joins a text with the facts a test cannot take from it: how an added entry must be written, and
// which entry and section to erase. The tests pick a row by its index and build file names and
// test names from its name. They turn every LF into the wanted line end before writing, so a text
// must hold no CR of its own. The erase names must occur in the row's text, since the tests expect
// both erasures to report success.
struct ConfigFixture {
    const char* name; // the file's name, its extension telling its kind
    const char* text;
    // Set for vim.desktop alone. The tests ask GKeyFile only when this is set and the copy has LF
    // line ends.
    bool keyfile;       // a desktop entry: GLib's GKeyFile reads it too
    // Compared byte for byte in front of an added entry. The gitconfig row has a tab here, so the
    // line added to its [core] section must read tab, "kova_added = added 4".
    const char* indent; // what stands in front of the entries
    // Settles the look of added lines only. A replaced value must leave the bytes around the old
    // "=" as they were.
    bool spaced;        // "name = value" rather than "name=value"
    // The entry and the section that the erasing cases erase.
    const char* eraseSection;
    // Looked up in eraseSection. With "install_requires" in setup.cfg the two indented lines below
    // it have to go too, and "host" in repeated.ini stands in both [server] blocks, so both lines
    // must go.
    const char* eraseEntry;
    // Erased whole, on another copy than the entry, so the two cases do not disturb each other. In
    // repeated.ini "client" has two blocks, and neither header may stay.
    const char* erasedSection;
};

// Built on the first call and kept until the program ends, so references to a row stay valid.
// Being inline, it gives every file that includes it the same table.
inline const std::vector<ConfigFixture>& configFixtures() {
    // The rows differ on purpose in what can mislead a writer: commented-out entries in
    // coredump.conf, whose [Journal] has nothing else, names with brackets in vim.desktop,
    // continuation lines that hold "=" in setup.cfg and tox.ini, sections with no empty line
    // between them in gitconfig, and sections that come twice in repeated.ini. A new row needs a
    // name that stays unique once its punctuation has become "_".
    static const std::vector<ConfigFixture> fixtures = {
        {"kovad.service",
         "[Unit]\n"
         "Description=Korvane sample daemon\n"
         "Documentation=man:kova(1)\n"
         "After=network-online.target\n"
         "Wants=network-online.target\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "ExecStart=/usr/bin/kovad --config /etc/kova/kova.conf\n"
         "ExecReload=/bin/kill -HUP $MAINPID\n"
         "Environment=\"LANG=C.UTF-8\" \"KOVA_LOG=info\"\n"
         "Restart=on-failure\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n",
         false, "", false, "Service", "ExecReload", "Install"},
        {"coredump.conf",
         "#  See coredump.conf(5) for details.\n"
         "#\n"
         "# Entries in this file show the compile time defaults.\n"
         "\n"
         "[Coredump]\n"
         "#Storage=external\n"
         "#Compress=yes\n"
         "ProcessSizeMax=2G\n"
         "#ExternalSizeMax=2G\n"
         "\n"
         "[Journal]\n"
         "#Storage=auto\n"
         "#Compress=yes\n"
         "#SystemMaxUse=\n",
         false, "", false, "Coredump", "ProcessSizeMax", "Journal"},
        {"vim.desktop",
         "[Desktop Entry]\n"
         "Name=Vim\n"
         "Name[de]=Vim\n"
         "Name[ca]=Vim editor\n"
         "GenericName=Text Editor\n"
         "GenericName[de]=Texteditor\n"
         "Comment=Edit text files\n"
         "Comment[de]=Textdateien bearbeiten\n"
         "Exec=vim %F\n"
         "Terminal=true\n"
         "Type=Application\n"
         "Keywords=Text;editor;\n"
         "Icon=gvim\n"
         "Categories=Utility;TextEditor;\n"
         "MimeType=text/english;text/plain;text/x-makefile;\n"
         "\n"
         "[Desktop Action New]\n"
         "Name=New Window\n"
         "Name[de]=Neues Fenster\n"
         "Exec=vim -c enew\n",
         true, "", false, "Desktop Entry", "Name[ca]", "Desktop Action New"},
        {"setup.cfg",
         "[metadata]\n"
         "name = kova-sample\n"
         "version = 1.2.0\n"
         "description = A sample package\n"
         "long_description = file: README.md\n"
         "classifiers =\n"
         "    Programming Language :: Python :: 3\n"
         "    License :: OSI Approved :: MIT License\n"
         "\n"
         "[options]\n"
         "packages = find:\n"
         "python_requires = >=3.8\n"
         "install_requires =\n"
         "    requests>=2.0\n"
         "    click==8.1\n"
         "\n"
         "[options.entry_points]\n"
         "console_scripts =\n"
         "    kova-sample = kova_sample.cli:main\n"
         "\n"
         "[flake8]\n"
         "max-line-length = 100\n"
         "exclude = .git,build\n",
         false, "", true, "options", "install_requires", "options.entry_points"},
        {"tox.ini",
         "[tox]\n"
         "envlist = py38, py311, lint\n"
         "isolated_build = true\n"
         "\n"
         "[testenv]\n"
         "deps =\n"
         "    pytest\n"
         "    pytest-cov\n"
         "commands = pytest --cov=kova {posargs}\n"
         "setenv =\n"
         "    PYTHONPATH = {toxinidir}\n"
         "\n"
         "[testenv:lint]\n"
         "skip_install = true\n"
         "deps = flake8\n"
         "commands = flake8 src tests\n",
         false, "", true, "testenv", "deps", "testenv:lint"},
        {"php.ini",
         "; Sample settings in the style of php.ini\n"
         "[PHP]\n"
         "; Maximum execution time of each script, in seconds\n"
         "max_execution_time = 30\n"
         "memory_limit = 128M\n"
         "error_reporting = E_ALL & ~E_DEPRECATED\n"
         "display_errors = Off\n"
         "date.timezone = \"Europe/Berlin\"\n"
         "include_path = \".:/usr/share/php\"\n"
         "\n"
         "[mail function]\n"
         "; For Win32 only.\n"
         "SMTP = localhost\n"
         "smtp_port = 25\n"
         "sendmail_path = \"/usr/sbin/sendmail -t -i\"\n",
         false, "", true, "PHP", "display_errors", "mail function"},
        {"gitconfig",
         "[core]\n"
         "\trepositoryformatversion = 0\n"
         "\tfilemode = true\n"
         "\tbare = false\n"
         "[remote \"origin\"]\n"
         "\turl = https://example.org/kova.git\n"
         "\tfetch = +refs/heads/*:refs/remotes/origin/*\n"
         "[branch \"main\"]\n"
         "\tremote = origin\n"
         "\tmerge = refs/heads/main\n",
         false, "\t", true, "remote \"origin\"", "fetch", "branch \"main\""},
        {"repeated.ini",
         "[server]\n"
         "host = alpha\n"
         "port = 8080\n"
         "\n"
         "[client]\n"
         "name = first\n"
         "\n"
         "[server]\n"
         "port = 9090\n"
         "timeout = 30\n"
         "host = beta\n"
         "\n"
         "[client]\n"
         "name = second\n"
         "retries = 3\n",
         false, "", true, "server", "host", "client"},
    };
    return fixtures;
}

} // namespace kovatest
