#include "protection_controller.h"

// One row per command: id, caption, key, hint and the rule that enables it.
TProtectionController::TProtectionController(TWindowHost &host, QObject *parent)
    : TFeatureController(host, parent) {
    auto doc = [this] { return Doc() != nullptr; };
    auto editable = [this] { return Editable(); };
    TCommandTable &t = commands_;
    t.Add("Menu_SaveMirror", "S&ave a copy ...", {}, {}, doc);
    t.Add("Menu_LockFile", "Lock ...", {}, {}, editable);
    t.Add("Menu_UnlockFile", "Unlock ...", {}, {}, [this] {
        const TDocumentSession &s = Session();
        return s.IsOpen() && !s.IsReadOnly() && !s.ViewOnly && s.IsLocked();
    });
    t.Add("Menu_DocPasswd", "Document password ...", {}, {}, editable);
    t.Add("Menu_DocPackOptions", "Compression ...", {}, {}, editable);
    t.Add("Menu_DocProperty", "Properties ...", {}, {}, doc);
    t.Add("Menu_NodePasswd", "Branch password...", {}, {},
          [this] { return Editable() && Host.ItemSelected(); });
    t.Add("Menu_EmptyRecycleBin", "Empty recycle bin ...", {}, {}, editable);
    t.Add("Menu_OptimizeForSize", "Optimize file size ...", {}, {}, editable);
}
