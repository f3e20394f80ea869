// quillmark: the program's entry point.
#include <cstdio>
#include <cstring>

#include "app_entry.h"
#include "command_line.h"
#include "install_check.h"

int main(int argc, char **argv) {
    // --help needs no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(TCommandLine::HelpText().toLocal8Bit().constData(), stdout);
            return 0;
        }
    TQuillmarkApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--check-install") == 0)
        return CheckInstall(QString::fromUtf8(QM_SHIPPED_FILES).split(u','));
    TStartupOptions options;
    options.Arguments = QCoreApplication::arguments().mid(1);
    return QuillmarkMain(std::move(options), true);
}
