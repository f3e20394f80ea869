// STAND-IN, TO BE REPLACED AT THE MERGE (see config_stub.h). The key file here
// follows the configuration file's syntax for the keys it knows and keeps
// every other line, so a file written by the full configuration survives.
#include "config_stub.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

// Holds the whole file as a list of lines. Reading searches the list for a key and writing
// replaces or appends one line, so comments, unknown keys and the order of lines pass through a
// load and save. The readers leave their output argument as it was when the key is missing, which
// is how the defaults in the options record survive.
class KeyFile {
  public:
    bool Load(const QString &path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return false;
        QString text = QString::fromUtf8(f.readAll());
        lines_ = text.split(QStringLiteral("\r\n"));
        // Splitting an empty text gives one empty line; dropping it keeps a new file from starting
        // with a blank line.
        if (lines_.size() == 1 && lines_[0].isEmpty()) lines_.clear();
        return true;
    }
    bool Save(const QString &path) const {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
        // write leaves the previous configuration in place. commit also reports earlier write
        // errors, which is why the result of write is not tested.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(lines_.join(QStringLiteral("\r\n")).toUtf8());
        return f.commit();
    }
    bool Read(const QString &key, QString &value) const {
        for (const QString &line : lines_) {
            QString l = line;
            while (!l.isEmpty() && l[0].unicode() <= 32)
                l.remove(0, 1);
            if (l.isEmpty() || l[0] == u'#' || l[0] == u';' || l[0] == u'=') continue;
            // Only the first equals sign separates, so "BtnGlyph.path=a=b" has the value "a=b".
            int eq = l.indexOf(u'=');
            if (eq < 0) continue;
            QString k = l.left(eq);
            while (!k.isEmpty() && k.back().unicode() <= 32)
                k.chop(1);
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                // The value is handed over raw, with surrounding blanks; ReadInt trims it itself.
                // When a key occurs twice the first line wins, and Write replaces that same first
                // line.
                value = l.mid(eq + 1);
                return true;
            }
        }
        return false;
    }
    void Write(const QString &key, const QString &value) {
        // The tabs before the equals sign are layout only: Read and Write both strip them from the
        // name before comparing.
        QString line = key + QStringLiteral("\t\t=") + value;
        for (QString &l : lines_) {
            QString t = l.trimmed();
            int eq = t.indexOf(u'=');
            if (eq > 0 && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
                l = line;
                return;
            }
        }
        lines_.append(line);
    }
    void ReadInt(const QString &key, int &v) const {
        QString s;
        if (!Read(key, s)) return;
        s = s.trimmed();
        bool ok = false;
        // Hexadecimal goes through an unsigned parse so that values with the top bit set fit:
        // "0x80000005" becomes a negative int here, and ReadUInt turns it back into 0x80000005.
        // The same number in decimal would be too large for toInt.
        int r = (s.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) && s.size() > 2)
                    ? int(s.mid(2).toUInt(&ok, 16))
                    : s.toInt(&ok);
        // A key that is present but unreadable as a number gives 0, not the default; the default
        // stays only when the key is missing.
        v = ok ? r : 0;
    }
    void ReadUInt(const QString &key, quint32 &v) const {
        int i = int(v);
        ReadInt(key, i);
        v = quint32(i);
    }
    void ReadBool(const QString &key, bool &v) const {
        QString s;
        if (!Read(key, s)) return;
        static const QStringList no = {QStringLiteral("false"), QStringLiteral("no"),
                                       QStringLiteral("n"),     QStringLiteral("none"),
                                       QStringLiteral("0"),     QStringLiteral("f"),
                                       QStringLiteral(".f.")};
        // Whatever is not in the list counts as true, an empty value included.
        v = !no.contains(s.toLower());
    }
    void ReadText(const QString &key, QString &v) const { Read(key, v); }
    void WriteInt(const QString &key, int v) { Write(key, QString::number(v)); }
    void WriteHex(const QString &key, quint32 v) {
        // Colours are written in hexadecimal because ReadInt accepts the full 32 bits only in that
        // form.
        Write(key, QStringLiteral("0x") + QString::number(v, 16));
    }
    void WriteBool(const QString &key, bool v) {
        Write(key, v ? QStringLiteral("true") : QStringLiteral("false"));
    }

  private:
    QStringList lines_;
};

// The flag color must be the same here and in WriteBand for a given band; of the three bands only
// QbxPathBar stores a background colour.
void ReadBand(const KeyFile &f, const QString &s, TBandOptions &b, bool color) {
    f.ReadBool(s + ".visible", b.visible);
    f.ReadBool(s + ".break", b.Break);
    f.ReadInt(s + ".index", b.index);
    f.ReadInt(s + ".left", b.left);
    if (color) f.ReadUInt(s + ".bkColor", b.bkColor);
}

void WriteBand(KeyFile &f, const QString &s, const TBandOptions &b, bool color) {
    f.WriteBool(s + ".visible", b.visible);
    f.WriteBool(s + ".break", b.Break);
    f.WriteInt(s + ".index", b.index);
    f.WriteInt(s + ".left", b.left);
    if (color) f.WriteHex(s + ".bkColor", b.bkColor);
}

} // namespace

void TReopenList::AddReopen(const QString &docPath, const QString &itemPath, bool readOnly,
                            bool atFront) {
    if (docPath.isEmpty()) return;
    // Removing the old entry first means that reopening a listed document moves it and pushes no
    // other entry out.
    entries_.removeIf([&](const TReopenEntry &e) {
        return e.DocPath.compare(docPath, Qt::CaseInsensitive) == 0;
    });
    // Makes room for the one entry added below: with CountMax 16 and 16 entries one is dropped,
    // and the new one brings the list back to 16. A CountMax of 0 or less still keeps one entry.
    while (!entries_.isEmpty() && entries_.size() >= qMax(1, CountMax))
        entries_.removeLast();
    TReopenEntry e{docPath, itemPath, readOnly};
    if (atFront)
        entries_.prepend(e);
    else
        entries_.append(e);
}

// An empty result means either an unlisted document or one stored without an item path.
QString TReopenList::GetReopenFolder(const QString &docPath) const {
    for (const TReopenEntry &e : entries_)
        if (e.DocPath.compare(docPath, Qt::CaseInsensitive) == 0) return e.ItemPath;
    return QString();
}

bool TConfigOptions::LoadConfig(const QString &path) {
    KeyFile f;
    // Returns before any member is touched, so after a failure the options hold what they held
    // before.
    if (path.isEmpty() || !f.Load(path)) return false;
    f.ReadInt("MainForm.left", MainForm.left);
    f.ReadInt("MainForm.top", MainForm.top);
    f.ReadInt("MainForm.width", MainForm.width);
    f.ReadInt("MainForm.height", MainForm.height);
    f.ReadInt("MainForm.state", MainForm.state);
    f.ReadInt("MainForm.StartCount", MainForm.StartCount);
    ReadBand(f, "MainMenuBar", MainMenuBar, false);
    ReadBand(f, "MainToolBar", MainToolBar, false);
    ReadBand(f, "QbxPathBar", QbxPathBar, true);
    f.ReadBool("ErrMsgBox.details", ErrMsgBox.details);
    f.ReadUInt("PromptLine.txtColor", PromptLine.txtColor);
    f.ReadBool("BtnGlyph.UserDefined", BtnGlyph.UserDefined);
    f.ReadText("BtnGlyph.path", BtnGlyph.path);
    f.ReadBool("TreeView.visible", TreeView.visible);
    f.ReadInt("TreeView.width", TreeView.width);
    f.ReadBool("TreeView.ShowQbxPath", TreeView.ShowQbxPath);
    f.ReadBool("ListView.visible", ListView.visible);
    f.ReadInt("ListView.height", ListView.height);
    f.ReadInt("ListView.ViewStyle", ListView.ViewStyle);
    f.ReadBool("reopen.LoadLast", reopen.LoadLast);
    f.ReadBool("reopen.LocateLast", reopen.LocateLast);
    f.ReadInt("reopen.CountMax", reopen.CountMax);
    int count = 0;
    f.ReadInt("reopen.FileCount", count);
    // Clearing makes a reload replace the list. CountMax has to be read before the loop, because
    // AddReopen trims to it.
    reopen.Clear();
    // The count comes from the file, so it is limited to 0 to 1024 before it drives the loop.
    for (int i = 0; i < qBound(0, count, 1024); ++i) {
        QString file, folder;
        bool ro = false;
        // The index in the key is hexadecimal: entry 10 is "reopen.file[a]". SaveConfig builds the
        // same names.
        QString hex = QString::number(i, 16);
        f.ReadText("reopen.file[" + hex + "]", file);
        f.ReadText("reopen.folder[" + hex + "]", folder);
        f.ReadBool("reopen.readonly[" + hex + "]", ro);
        // Appending keeps the stored order, newest first. An entry whose file key is missing or
        // empty is skipped by AddReopen.
        reopen.AddReopen(file, folder, ro, false);
    }
    f.ReadBool("DataSafe.IntegrityCheck", DataSafe.IntegrityCheck);
    return true;
}

bool TConfigOptions::SaveConfig(const QString &path) const {
    KeyFile f;
    if (path.isEmpty()) return false;
    // The existing file is loaded first so that lines this record does not know are kept. If it
    // exists but cannot be read, saving stops here, since writing would lose those lines.
    if (QFileInfo::exists(path) && !f.Load(path)) return false;
    f.WriteInt("MainForm.left", MainForm.left);
    f.WriteInt("MainForm.top", MainForm.top);
    f.WriteInt("MainForm.width", MainForm.width);
    f.WriteInt("MainForm.height", MainForm.height);
    f.WriteInt("MainForm.state", MainForm.state);
    f.WriteInt("MainForm.StartCount", MainForm.StartCount);
    WriteBand(f, "MainMenuBar", MainMenuBar, false);
    WriteBand(f, "MainToolBar", MainToolBar, false);
    WriteBand(f, "QbxPathBar", QbxPathBar, true);
    f.WriteBool("ErrMsgBox.details", ErrMsgBox.details);
    f.WriteHex("PromptLine.txtColor", PromptLine.txtColor);
    f.WriteBool("BtnGlyph.UserDefined", BtnGlyph.UserDefined);
    f.Write("BtnGlyph.path", BtnGlyph.path);
    f.WriteBool("TreeView.visible", TreeView.visible);
    f.WriteInt("TreeView.width", TreeView.width);
    f.WriteBool("TreeView.ShowQbxPath", TreeView.ShowQbxPath);
    f.WriteBool("ListView.visible", ListView.visible);
    f.WriteInt("ListView.height", ListView.height);
    f.WriteInt("ListView.ViewStyle", ListView.ViewStyle);
    f.WriteInt("reopen.FileCount", reopen.Count());
    f.WriteInt("reopen.CountMax", reopen.CountMax);
    f.WriteBool("reopen.LoadLast", reopen.LoadLast);
    f.WriteBool("reopen.LocateLast", reopen.LocateLast);
    // Goes through every slot up to CountMax, not just the used ones, to blank entries left by a
    // longer list: with 3 documents and CountMax 16, slots 3 to f are emptied.
    for (int i = 0; i < qBound(1, reopen.CountMax, 1024); ++i) {
        QString hex = QString::number(i, 16);
        const bool has = i < reopen.Count();
        f.Write("reopen.file[" + hex + "]", has ? reopen.At(i).DocPath : QString());
        f.Write("reopen.folder[" + hex + "]", has ? reopen.At(i).ItemPath : QString());
        f.WriteBool("reopen.readonly[" + hex + "]", has && reopen.At(i).ReadOnly);
    }
    f.WriteBool("DataSafe.IntegrityCheck", DataSafe.IntegrityCheck);
    return f.Save(path);
}

void TConfigOptions::StoreWindowPlacement(int state, int left, int top, int width, int height) {
    MainForm.state = state;
    // In state 2 the passed rectangle is ignored, so the one from the last other state remains for
    // the next start.
    if (state == 2) return;
    MainForm.left = left;
    MainForm.top = top;
    MainForm.width = width;
    MainForm.height = height;
}

QColor ColorFromRef(TColorRef value, const QPalette &palette) {
    if (value & SysColorFlag) {
        // Only the window background is used by the frame; other codes fall back to it.
        return palette.color(QPalette::Base);
    }
    // The lowest byte is red, the reverse of QRgb's order: 0x80 gives red 128, green 0, blue 0.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QString ConfigFilePath(const QString &programDir) {
    const QString portable = QDir(programDir).filePath(QLatin1String(ConfigFileName));
    // An empty programDir would make QDir mean the current folder, so a configuration file lying
    // there is not taken for the portable one.
    if (!programDir.isEmpty() && QFileInfo(portable).isFile()) return portable;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules call for ignoring a relative path, so it is treated like an unset variable.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir(QDir::homePath()).filePath(QStringLiteral(".config"));
    return QDir(base).filePath(QStringLiteral("quillmark/") + QLatin1String(ConfigFileName));
}

bool LoadConfigAtStartup(TConfigOptions &options, const QString &path, TConfigHost &host) {
    bool ok = true;
    // A missing file is no error: the options stay as they are, and the result is true.
    if (QFileInfo::exists(path)) {
        ok = options.LoadConfig(path);
        if (!ok) host.ShowError(QString::fromLatin1(TextFailsToLoad));
    }
    // Runs after a failed load too, so the window is always set up from the options in memory.
    host.ApplyOptions(options);
    return ok;
}

bool SaveConfiguration(TConfigOptions &options, const QString &path, TConfigHost &host) {
    host.ShowPrompt(QString::fromLatin1(TextSavingConfig));
    // The host puts the current layout into options here, so this must come before SaveConfig.
    host.CollectPlacement(options);
    const bool ok = options.SaveConfig(path);
    if (!ok) host.ShowError(QString::fromLatin1(TextFailsToSave));
    return ok;
}

bool ReloadConfiguration(TConfigOptions &options, const QString &path, TConfigHost &host) {
    host.ShowPrompt(QString::fromLatin1(TextLoadingConfig));
    // Must be asked before RebuildOutline, so that the selection can be restored on the new
    // outline. The rebuild and the restoring go ahead even when the load failed.
    const QString selected = host.SelectedItemPath();
    const bool ok = LoadConfigAtStartup(options, path, host);
    host.RebuildOutline();
    if (!selected.isEmpty()) {
        host.ShowPrompt(QString::fromLatin1(TextLocateLastPath));
        host.LocatePath(selected);
    }
    return ok;
}
