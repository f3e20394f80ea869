#include "transfer_controller.h"

// One row per command: id, caption, key, hint and the rule that enables it.
TTransferController::TTransferController(TWindowHost &host, QObject *parent)
    : TFeatureController(host, parent) {
    auto editable = [this] { return Editable(); };
    auto hasItems = [this] { return Doc() && !Host.OutlineEmpty(); };
    TCommandTable &t = commands_;
    t.Add("Menu_ImportTreeBranch", "Quillmark document ...", {}, {}, editable);
    t.Add("Menu_ImportFromWinFolder", "Folder ...", {}, {}, editable);
    t.Add("Menu_ImportCDROMIndexes", "Offline CDROM indexes ...", {}, {}, editable);
    t.Add("Menu_ImportBookmarksIE", "IE bookmarks ...", {}, {}, editable);
    t.Add("Menu_ExportTreeBranch", "Quillmark document ...", {}, {}, hasItems);
    t.Add("Menu_ExportToText", "Text file ...", {}, {}, hasItems);
    t.Add("Menu_ExportToHTML", "HTML file ...", {}, {}, hasItems);
}
