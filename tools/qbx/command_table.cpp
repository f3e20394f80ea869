// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The table of commands with their help texts, and the command-line parser.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "output.h"

namespace qbxtool {

namespace {

// Holds the command table and turns a command line into an Args for one of its entries. The table
// is built once, on first use; the finders return pointers into it, the help printers format its
// texts, and ParseArgs checks options and argument counts against one entry. A caller looks up the
// Command first and then parses with it, because the same letter or option can be valid for one
// command and unknown to another. Running the handler is left to the caller. This option is shared
// by every entry in the table, which is what makes --help and -h work everywhere.
const OptionSpec kHelp = {"help", 'h', false};

// Printed after the command list and after each command's own help, so a change here shows in
// both. The variable names and exit codes are repeated by hand from the handlers and the kExit
// constants, and nothing ties them together: a new code or variable has to be added here as well.
// The text is printed as an argument of "%s", so a percent sign in it would need no doubling.
const char kGeneralHelp[] =
    "Paths inside a document are written with \"/\" or \"\\\" (Notes/todo.txt);\n"
    "letter case is ignored and \"/\" or an empty path names the root folder.\n"
    "\n"
    "Passwords are never taken from the command line. They come from\n"
    "  QBX_PASSWORD         the document password; also the password that\n"
    "                       'passwd' sets on a document without one, and the\n"
    "                       lock password when QBX_LOCK_PASSWORD is not set\n"
    "  QBX_FOLDER_PASSWORD  folder passwords, also of encrypted branches; also\n"
    "                       the password that 'passwd --folder' sets on a\n"
    "                       folder without one\n"
    "  QBX_NEW_PASSWORD     the new password of 'passwd'\n"
    "  QBX_LOCK_PASSWORD    the password of 'lock' and 'unlock'\n"
    "or, when the variable is not set, from a prompt on the terminal without\n"
    "echo. With neither, the password entry counts as cancelled.\n"
    "\n"
    "Commands that change a document open it for writing and save it at the\n"
    "end; a command that fails saves nothing. The others open it read-only.\n"
    "\n"
    "Exit codes:\n"
    "  0  done\n"
    "  1  the operation failed (the library's error record is shown on stderr)\n"
    "  2  bad command line\n"
    "  3  'check' found damaged content\n"
    "  4  a password was needed and none was given\n";

// Fields go by position: name, synopsis, summary, details, options, least and greatest number of
// positional arguments, handler. The counts include DOC, so "DOC [PATH]" is 1 to 2 and "DOC PATH
// [OUTFILE]" is 2 to 3. An option gives its long name, its letter or 0 for none, and whether it
// takes a value. Synopsis and details are plain text that the parser never reads, so a changed
// option or count must be edited in both places. Details end with a newline, which
// PrintCommandHelp relies on for its blank line. The order here is the order in the general help.
std::vector<Command> MakeCommands() {
    return {
        {"info",
         "DOC",
         "show sizes, packing defaults, protection and entry counts",
         "Shows the container file's size, its blocks (total and idle size), the\n"
         "default pack method and level for new files, whether the document is\n"
         "locked, has a password or is encrypted, one line for each encrypted\n"
         "branch (\"locked\" until its password is given; none is asked here, and\n"
         "nothing inside a locked branch is seen or counted), and the number of\n"
         "folders and files at every depth (with how many of them are in the\n"
         "recycle bin).\n",
         {kHelp},
         1,
         1,
         RunInfo},
        {"ls",
         "DOC [PATH] [-l] [-a]",
         "list a folder",
         "Lists the children of the folder at PATH (default: the root), folders\n"
         "first with a trailing \"/\". A file PATH lists that file. The folders\n"
         "on the way are entered like in the program: their passwords are asked.\n"
         "  -l, --long  one line per entry: type (d or -), attributes (hex),\n"
         "              size, stored size, pack method, modification time, name\n"
         "              and the hint in quotes (\"-\" where a folder has no value)\n"
         "  -a, --all   also entries in the recycle bin (attribute bit 4)\n",
         {kHelp, {"long", 'l', false}, {"all", 'a', false}},
         1,
         2,
         RunLs},
        {"tree",
         "DOC [PATH] [-a]",
         "show a folder's whole subtree",
         "Shows the folder at PATH (default: the root) and everything below it,\n"
         "indented by two spaces a level, folders first, hints in quotes. Every\n"
         "folder is entered before its content is listed, so passwords are asked\n"
         "as ls asks them; a branch whose password is not given is shown without\n"
         "its content, and its line says so (exit code 4).\n"
         "  -a, --all   also entries in the recycle bin\n",
         {kHelp, {"all", 'a', false}},
         1,
         2,
         RunTree},
        {"cat",
         "DOC PATH",
         "write a file's content to standard output",
         "Writes the unpacked content of the file at PATH to standard output. The\n"
         "content passes through a private temporary file, removed at once. The\n"
         "checksum is verified: damaged content is an error.\n",
         {kHelp},
         2,
         2,
         RunCat},
        {"get",
         "DOC PATH [OUTFILE] [--force]",
         "export a file",
         "Exports the file at PATH to OUTFILE (default: the file's stored name in\n"
         "the current folder). Its times are set from the entry. An existing\n"
         "OUTFILE is replaced only with --force. A stored name that is not a\n"
         "plain file name here (\"/\", \".\", \"..\") needs an explicit OUTFILE.\n"
         "  -f, --force  replace an existing OUTFILE\n",
         {kHelp, {"force", 'f', false}},
         2,
         3,
         RunGet},
        {"put",
         "DOC LOCALFILE [PATH] [--method M] [--level N]",
         "import a file",
         "Stores LOCALFILE at PATH. Without PATH, or when PATH is an existing\n"
         "folder or ends with \"/\", the file keeps its own name in that folder.\n"
         "Missing folders on the way are created. A file already at PATH goes to\n"
         "the recycle bin first (NAME.~.1).\n"
         "  --method none|zlib|lz  set the document's default pack method first\n"
         "  --level 0..9           set the document's default pack level first\n"
         "Both are the document's defaults for every new file: they are saved\n"
         "with it and stay in force for later imports.\n",
         {kHelp, {"method", 0, true}, {"level", 0, true}},
         2,
         3,
         RunPut},
        {"mkdir",
         "DOC PATH",
         "create a folder and missing parents",
         "Creates the folder at PATH and every missing folder on the way. An\n"
         "existing folder is left as it is.\n",
         {kHelp},
         2,
         2,
         RunMkdir},
        {"hint",
         "DOC PATH [TEXT]",
         "show or set the hint of a file or folder",
         "Without TEXT, prints the hint of the file (or else the folder) at PATH.\n"
         "With TEXT, sets it as the new hint; an empty TEXT (\"\") clears it, and a\n"
         "TEXT starting with \"-\" goes after \"--\". In Quillmark documents a folder's\n"
         "hint is the item's title and a file's hint the attachment's comment.\n",
         {kHelp},
         2,
         3,
         RunHint},
        {"touch",
         "DOC PATH --time SECONDS [-r]",
         "set the creation and modification times of an entry",
         "Sets the creation and the modification time of the file (or else the\n"
         "folder) at PATH to SECONDS since 1970-01-01 00:00 UTC (\"@\" before the\n"
         "number is allowed, as in SOURCE_DATE_EPOCH builds).\n"
         "  -r, --recursive  also every file and folder below the folder at PATH\n"
         "                   (names holding \"\\\" cannot be addressed and are left)\n",
         {kHelp, {"time", 0, true}, {"recursive", 'r', false}},
         2,
         2,
         RunTouch},
        {"mv",
         "DOC SRC DESTFOLDER [--unique|--replace] [--index N]",
         "move an entry",
         "Moves the file or folder at SRC into DESTFOLDER (at the end of its\n"
         "list, or at position N). Moving into its own folder only reorders it.\n"
         "Moved into or out of an encrypted branch, the contents are encrypted\n"
         "with the branch's key, or decrypted, on the way.\n"
         "A name already used in DESTFOLDER is an error, unless\n"
         "  --unique    the moved entry gets a free name \"cpmv.XXXX\"\n"
         "  --replace   the entry already there goes to the recycle bin\n"
         "  --index N   position among the entries of its kind (0 = first)\n",
         {kHelp, {"unique", 0, false}, {"replace", 0, false}, {"index", 0, true}},
         3,
         3,
         RunMv},
        {"cp",
         "DOC SRC DESTFOLDER [--unique|--replace] [--with-removed] [--index N]",
         "copy an entry",
         "Copies the file or folder at SRC (a folder with everything in it) into\n"
         "DESTFOLDER, at the end of its list or at position N. Contents are packed\n"
         "again with the document's defaults (encrypted inside an encrypted\n"
         "branch; a copied encrypted branch keeps its password). Copying into the\n"
         "entry's own folder needs --unique. A name already used in DESTFOLDER is\n"
         "an error, unless\n"
         "  --unique        the copy gets a free name \"cpmv.XXXX\"\n"
         "  --replace       the entry already there goes to the recycle bin\n"
         "  --with-removed  copy entries in the recycle bin inside SRC too\n"
         "  --index N       position among the entries of its kind (0 = first)\n",
         {kHelp,
          {"unique", 0, false},
          {"replace", 0, false},
          {"with-removed", 0, false},
          {"index", 0, true}},
         3,
         3,
         RunCp},
        {"rm",
         "DOC PATH",
         "send an entry to the recycle bin",
         "Sends the file (or else the folder) at PATH to the recycle bin: it stays\n"
         "where it is, renamed NAME.~.N and marked removed, until 'purge'.\n",
         {kHelp},
         2,
         2,
         RunRm},
        {"restore",
         "DOC PATH",
         "take an entry out of the recycle bin",
         "Restores the entry at PATH, written with its name in the bin\n"
         "(\"Report.~.1\"). It gets its old name back when that name is free.\n",
         {kHelp},
         2,
         2,
         RunRestore},
        {"purge",
         "DOC [--top]",
         "empty the recycle bin",
         "Deletes every entry in the recycle bin, with everything inside, and\n"
         "frees its stored content. An encrypted branch among them is entered\n"
         "first, with its password (QBX_FOLDER_PASSWORD): its contents are freed\n"
         "with it.\n"
         "  --top  only the entries directly in the root folder\n",
         {kHelp, {"top", 0, false}},
         1,
         1,
         RunPurge},
        {"check",
         "DOC [-v]",
         "verify every stored file",
         "Reads every file back (in the recycle bin too), verifying its checksum\n"
         "and its unpacked size, and prints each damaged file with the error id.\n"
         "Folders whose password is not given are skipped. Ends with a summary.\n"
         "Exit code 3 when anything is damaged, 4 when something was skipped for\n"
         "a cancelled password, 1 when it could not be checked for another reason.\n"
         "  -v, --verbose  also print every sound file\n",
         {kHelp, {"verbose", 'v', false}},
         1,
         1,
         RunCheck},
        {"optimize",
         "DOC",
         "compact the container file",
         "Moves stored blocks down over the idle space and shortens the file.\n"
         "Progress goes to stderr; Ctrl+C stops after the current block, keeping\n"
         "what was moved (the document stays sound).\n",
         {kHelp},
         1,
         1,
         RunOptimize},
        {"mirror",
         "DOC TARGET [--force]",
         "copy the container file byte for byte",
         "Writes an exact copy of the document file as saved to TARGET. An\n"
         "existing TARGET is replaced only with --force, and never when it is the\n"
         "document itself.\n"
         "  -f, --force  replace an existing TARGET\n",
         {kHelp, {"force", 'f', false}},
         2,
         2,
         RunMirror},
        {"passwd",
         "DOC [--folder PATH] [--remove] [--encrypt | --decrypt] [--cost OPS:KIB]",
         "set or remove a password, encrypt or decrypt the document or a branch",
         "Sets the document password, or with --folder the password of the folder\n"
         "at PATH (its current password is asked first). The new password comes\n"
         "from QBX_NEW_PASSWORD; when the document (folder) has no password yet,\n"
         "also from QBX_PASSWORD (QBX_FOLDER_PASSWORD); else it is asked twice on\n"
         "the terminal. An empty password is refused: use --remove.\n"
         "A plain password only guards access through the library: the file's\n"
         "bytes stay readable. --encrypt encrypts the whole document with the new\n"
         "password (rewritten into a new file put in the old one's place); the\n"
         "password of an encrypted document is changed by rewrapping its key, and\n"
         "--decrypt writes it back in clear, without a password. With --folder the\n"
         "same goes for the branch the folder heads: --encrypt encrypts the\n"
         "contents, names and hints of everything below it (the rest of the\n"
         "document stays as it is); the password of an encrypted branch is asked\n"
         "like a folder password (QBX_FOLDER_PASSWORD), changed by rewrapping its\n"
         "key and saved, and --decrypt leaves the folder without a password. A\n"
         "forgotten encryption password cannot be recovered.\n"
         "  --folder PATH   a folder's password instead of the document's\n"
         "  --remove        remove the password (not an encrypting one)\n"
         "  --encrypt       encrypt the document (the branch) with the new password\n"
         "  --decrypt       decrypt it; it has no password afterwards\n"
         "  --cost OPS:KIB  the key derivation's passes and memory (default: the\n"
         "                  library's, a few tenths of a second); cheaper is\n"
         "                  faster to open and faster to guess\n",
         {kHelp,
          {"folder", 0, true},
          {"remove", 0, false},
          {"encrypt", 0, false},
          {"decrypt", 0, false},
          {"cost", 0, true}},
         1,
         1,
         RunPasswd},
        {"lock",
         "DOC",
         "lock the document behind a password",
         "Locks the document: nothing in it can be changed until 'unlock' with\n"
         "the same password (QBX_LOCK_PASSWORD, else QBX_PASSWORD, else asked\n"
         "twice on the terminal). The lock is saved at once.\n",
         {kHelp},
         1,
         1,
         RunLock},
        {"unlock",
         "DOC",
         "unlock a locked document",
         "Unlocks the document with its lock password (QBX_LOCK_PASSWORD, else\n"
         "QBX_PASSWORD, else asked on the terminal).\n",
         {kHelp},
         1,
         1,
         RunUnlock},
    };
}

// Matches the whole name, with letter case, and accepts no abbreviations: "--verb" does not find
// "verbose". The pointer leads into the command's own option list and lives as long as that does.
const OptionSpec *FindLong(const Command &c, const std::string &name) {
    for (const OptionSpec &o : c.options)
        if (name == o.name) return &o;
    return nullptr;
}

// The letter 0 marks an option without a short form, so it is excluded before comparing. Letters
// need to be unique only within one command: -f and -a are used by several.
const OptionSpec *FindShort(const Command &c, char ch) {
    for (const OptionSpec &o : c.options)
        if (o.shortName && o.shortName == ch) return &o;
    return nullptr;
}

} // namespace

const std::vector<Command> &Commands() {
    // Built on the first call and kept until the program ends. As the vector is const, it never
    // reallocates, so the pointers handed out by FindCommand, FindLong and FindShort stay valid.
    static const std::vector<Command> commands = MakeCommands();
    return commands;
}

// Compares the exact name and returns null for an unknown one, which the caller must test before
// parsing.
const Command *FindCommand(const std::string &name) {
    for (const Command &c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

void PrintToolHelp() {
    printf("Usage: qbx COMMAND DOC [ARGUMENTS] [OPTIONS]\n"
           "       qbx help [COMMAND]    qbx COMMAND --help    qbx --version\n"
           "\n"
           "Works on Quillmark documents (.qmf container files) through libqbx.so.\n"
           "A new document is an empty file: create it with ': > notes.qmf'.\n"
           "\n"
           "Commands:\n");
    // Names are padded to ten columns. The longest now, "optimize", has eight letters; a name of
    // ten or more would run into its summary.
    for (const Command &c : Commands())
        printf("  %-10s%s\n", c.name, c.summary);
    printf("\n%s", kGeneralHelp);
}

// Shows the usage line, the details and then the general notes, so that passwords and exit codes
// are explained with each command too.
void PrintCommandHelp(const Command &c) {
    printf("Usage: qbx %s %s\n\n%s\n%s", c.name, c.synopsis, c.details, kGeneralHelp);
}

// Sorts the words from argv[first] on into positional arguments and options, and returns kExitOk
// or the code from ReportUsage at the first mistake. Options may stand before, between or after
// the positional arguments. Words are appended to args.positional, so args should come in empty.
// What a value means is not looked at: "--level 42" passes here, and so does touch without its
// --time.
int ParseArgs(const Command &command, int argc, char **argv, int first, Args &args) {
    // Set first, because each error below hands args to ReportUsage.
    args.command = command.name;
    bool optionsEnd = false;
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        // A lone "-" and an empty word are positional, which is how hint can be given "" as its
        // TEXT. After "--" everything is positional, even a word that starts with a dash.
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            args.positional.push_back(a);
            continue;
        }
        // The marker itself is dropped, and only the first one counts; a second "--" is already a
        // positional argument.
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        if (a[1] == '-') {
            std::string name = a.substr(2), value;
            bool inlineValue = false;
            // Split at the first equals sign, so a value may hold more of them: "--folder=a=b"
            // gives the name "folder" and the value "a=b". The flag is kept apart from the value
            // because "--folder=" is a given but empty value and must not take the next word.
            if (size_t eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
                inlineValue = true;
            }
            const OptionSpec *o = FindLong(command, name);
            if (!o) return ReportUsage(args, "unknown option '--" + name + "'");
            if (o->takesValue && !inlineValue) {
                if (i + 1 >= argc)
                    return ReportUsage(args, "option '--" + name + "' needs a value");
                // Takes the next word whatever it looks like, even one starting with a dash, and
                // moves i past it so that it is not read again as an argument.
                value = argv[++i];
            } else if (!o->takesValue && inlineValue) {
                return ReportUsage(args, "option '--" + name + "' takes no value");
            }
            // Stored under the name from the table, so -f and --force end up as the same key. A
            // repeated option overwrites the earlier value, and a flag is stored with an empty
            // value: its presence is what counts.
            args.options[o->name] = value;
            continue;
        }
        // Short flags, possibly grouped (-la).
        for (size_t k = 1; k < a.size(); ++k) {
            const OptionSpec *o = FindShort(command, a[k]);
            if (!o) return ReportUsage(args, std::string("unknown option '-") + a[k] + "'");
            // A letter cannot carry a value here, so an option that takes one has to be written in
            // its long form. None of the letters in the table belongs to such an option now; one
            // added later would always end in this error.
            if (o->takesValue)
                return ReportUsage(args, "option '--" + std::string(o->name) + "' needs a value");
            args.options[o->name] = "";
        }
    }
    // Comes before the counts, so that "qbx cp --help" works without DOC and the rest. A bad
    // option is still reported first, as the loop has run to its end by now.
    if (args.Has("help")) return kExitOk;
    // Handlers index args.positional without checking its size, so this test is what keeps
    // positional[0], or positional[1] in RunMirror, within bounds. Lowering a minimum in the table
    // means checking the handler as well.
    if (args.positional.size() < command.minArgs)
        return ReportUsage(args, std::string("missing arguments: qbx ") + command.name + " " +
                                     command.synopsis);
    // Extra words are refused instead of ignored. An unquoted path with a space in it usually
    // shows up here, as two arguments where one was meant.
    if (args.positional.size() > command.maxArgs)
        return ReportUsage(args, "too many arguments: qbx " + std::string(command.name) + " " +
                                     command.synopsis);
    return kExitOk;
}

} // namespace qbxtool
