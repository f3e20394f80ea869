// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_wait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "prompt_service.h"

// ---- the launcher ----

TLaunchCommand TProgramLauncher::Command(const QString &file) const {
    // Resolve, when set, replaces the lookup entirely: an empty command from it is returned as it
    // is, with no second try through the desktop entries.
    return Resolve ? Resolve(file) : DesktopEntryCommand(file);
}

// Reads the value one character at a time. inWord is kept apart from the word's text, so that a
// pair of quotes with nothing between them still yields an empty argument. For example, "my app"
// in quotes followed by -n %f gives three words: my app, -n and %f.
QStringList TProgramLauncher::SplitExec(const QString &exec) {
    QStringList words;
    QString word;
    bool quoted = false, inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Inside quotes a backslash takes the next character literally, and ++i steps over it,
            // so an escaped quote does not close the quoting. Outside quotes a backslash is an
            // ordinary character.
            if (c == u'\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == u'"') {
            // A quote does not start a new word: a"b c"d is the single word ab cd.
            quoted = inWord = true;
        } else if (c.isSpace()) {
            // Only a started word is stored, so several blanks in a row add no empty words.
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to store it. A value whose quote is never closed ends
    // here too, with the text read so far.
    if (inWord) words << word;
    return words;
}

namespace {

QStringList ConfigDirs() {
    // Qt lists the user's own directory first, and the lookups below depend on that order to let
    // the user's choice win.
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    return dirs;
}

QStringList ApplicationDirs() {
    QStringList dirs;
    for (const QString &d : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        dirs << d + QStringLiteral("/applications");
    return dirs;
}

// The desktop entry ids one "mimeapps.list" style file names for type.
QStringList ListedIds(const QString &file, const QString &section, const QString &type) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&f);
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // Any other header switches the section off again, so the same type listed under
            // another heading is not picked up.
            inSection = line == u'[' + section + u']';
            continue;
        }
        if (!inSection) continue;
        const qsizetype eq = line.indexOf(u'=');
        // The whole key has to match, and the first matching line ends the search.
        // "text/plain=a.desktop;b.desktop;" gives two ids, as the empty part after the last
        // semicolon is skipped.
        if (eq < 0 || line.left(eq).trimmed() != type) continue;
        QStringList ids;
        for (const QString &id : line.mid(eq + 1).split(u';', Qt::SkipEmptyParts))
            ids << id.trimmed();
        return ids;
    }
    return {};
}

QString DesktopFile(const QString &id) {
    // Both spellings are tried in one directory before the next is looked at, so an entry in the
    // user's directory hides one of the same id further down the list.
    for (const QString &dir : ApplicationDirs()) {
        const QString path = dir + u'/' + id;
        if (QFileInfo(path).isFile()) return path;
        // "vendor-app.desktop" may live at vendor/app.desktop.
        QString nested = id;
        nested.replace(u'-', u'/');
        if (QFileInfo(dir + u'/' + nested).isFile()) return dir + u'/' + nested;
    }
    return QString();
}

// The Exec line of a desktop entry with its field codes filled; empty when the
// entry is hidden, is no application or has no Exec.
TLaunchCommand EntryCommand(const QString &desktopPath, const QString &file) {
    QFile f(desktopPath);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&f);
    bool main = false;
    QString exec, type;
    bool hidden = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // Only the main group counts. Groups for additional actions can have an Exec line of
            // their own, which would otherwise replace the program's.
            main = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!main) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Exec")) exec = value;
        if (key == QLatin1String("Type")) type = value;
        if (key == QLatin1String("Hidden") && value == QLatin1String("true")) hidden = true;
    }
    // A missing Type is accepted; only a Type that names something else rules the entry out.
    if (hidden || exec.isEmpty() || (!type.isEmpty() && type != QLatin1String("Application")))
        return {};
    // The line is split before the file is put in, so a path with blanks, such as "/tmp/my
    // notes.txt", stays one argument.
    QStringList words = TProgramLauncher::SplitExec(exec);
    QStringList args;
    bool placed = false;
    for (const QString &w : words) {
        if (w == QLatin1String("%f") || w == QLatin1String("%F")) {
            args << file;
            placed = true;
        } else if (w == QLatin1String("%u") || w == QLatin1String("%U")) {
            // These codes ask for a URL, so the path goes in as an encoded file URL, with a blank
            // written as %20.
            args << QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
            placed = true;
        } else if (w.size() == 2 && w[0] == u'%') {
            continue; // %i, %c, %k and the deprecated codes are left out
        } else {
            QString v = w;
            v.replace(QLatin1String("%%"), QLatin1String("%"));
            args << v;
        }
    }
    // This test has to come before the file is appended: with no words left, the file itself would
    // become the program to run.
    if (args.isEmpty()) return {};
    // An entry without a file code still gets the file, as its last argument: "app -n" becomes app
    // with the arguments -n and the file.
    if (!placed) args << file;
    TLaunchCommand c;
    c.Program = args.takeFirst();
    c.Arguments = args;
    return c;
}

} // namespace

TLaunchCommand TProgramLauncher::DesktopEntryCommand(const QString &file) {
    static const QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForFile(file);
    // The file's own type comes first and the types it inherits from follow, so a program for C
    // source is preferred to one for plain text.
    QStringList types{mime.name()};
    types << mime.allAncestors();
    for (const QString &type : types) {
        // The ids are collected in order of preference: the configured defaults, then those in the
        // data directories, then the cache, which merely lists programs able to open the type. The
        // first id that leads to a usable command wins.
        QStringList ids;
        for (const QString &dir : ConfigDirs())
            ids << ListedIds(dir + QStringLiteral("/mimeapps.list"),
                             QStringLiteral("Default Applications"), type);
        for (const QString &dir : ApplicationDirs()) {
            ids << ListedIds(dir + QStringLiteral("/mimeapps.list"),
                             QStringLiteral("Default Applications"), type);
            ids << ListedIds(dir + QStringLiteral("/defaults.list"),
                             QStringLiteral("Default Applications"), type);
        }
        for (const QString &dir : ApplicationDirs())
            ids << ListedIds(dir + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"),
                             type);
        for (const QString &id : ids) {
            const QString path = DesktopFile(id);
            // A list can name a program that is no longer installed, so an id without an entry
            // file is passed over and the next one is tried.
            if (path.isEmpty()) continue;
            TLaunchCommand c = EntryCommand(path, file);
            if (!c.Program.isEmpty()) return c;
        }
    }
    // An empty Program is a valid answer: TAppWait::Run then hands the file to xdg-open.
    return {};
}

// ---- the dialog ----

TDlgBox_WaitApp::TDlgBox_WaitApp(QWidget *owner, TPromptService &prompt)
    : QDialog(owner), prompt_(prompt) {
    setObjectName(QStringLiteral("TDlgBox_WaitApp"));
    setWindowTitle(QStringLiteral("Listening ..."));
    auto *layout = new QVBoxLayout(this);
    Label_Busy = new QLabel(
        QStringLiteral("Quillmark is busy with listening to the opening attachments..."), this);
    auto *stop = new QLabel(QStringLiteral("To stop listening, press Cancel button. But you'll "
                                           "loss the modifications that you made on the opening "
                                           "attachments."),
                            this);
    Label_Advice = new QLabel(QStringLiteral("To avoid problems, or to save the modifications, "
                                             "you're recommended to wait for the attachments "
                                             "close."),
                              this);
    for (QLabel *l : {Label_Busy, stop, Label_Advice}) {
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Btn_Done = new QPushButton(QStringLiteral("Done"), this);
    Btn_Done->setObjectName(QStringLiteral("Btn_Done"));
    // While Run watches the process itself there is nothing for the user to confirm, so the button
    // stays hidden until SwitchToUserWait.
    Btn_Done->hide();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    buttons->addWidget(Btn_Done);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &TDlgBox_WaitApp::reject);
    // Done holds the answer and Finished only wakes the event loop in Run, which then looks at the
    // flag.
    connect(Btn_Done, &QPushButton::clicked, this, [this] {
        Done = true;
        emit Finished();
    });
    setMinimumWidth(420);
}

void TDlgBox_WaitApp::SwitchToUserWait() {
    Label_Busy->setText(QStringLiteral(
        "The program took the attachments and returned at once, so Quillmark cannot tell when "
        "you have finished with them."));
    Label_Advice->setText(QStringLiteral(
        "When you have saved and closed them, press Done to take the modifications back."));
    Btn_Done->show();
    Btn_Done->setDefault(true);
}

// The base class is not called, so the dialog stays on screen even after a Yes; the destructor of
// TAppWait hides it. Any answer but Yes leaves the wait as it was.
void TDlgBox_WaitApp::reject() {
    if (prompt_.MessageBox(QStringLiteral("Do you really want to stop listening?"),
                           TMsgIcon::Question, TMsgButtons::YesNo,
                           TMsgResult::No) != TMsgResult::Yes)
        return;
    Stop = true;
    emit Finished();
}

// ---- the wait ----

TAppWait::TAppWait(QWidget *owner, TPromptService &prompt)
    : owner_(owner), dialog_(new TDlgBox_WaitApp(owner, prompt)) {
    // Modeless for the program (it keeps running its events) but modal for
    // the user: the main window takes no input while the dialog shows.
    dialog_->setWindowModality(Qt::ApplicationModal);
    // show() returns at once, unlike exec(), so the caller can go on to Run. The modality has to
    // be set before it, since a change on a visible window has no effect.
    dialog_->show();
}

TAppWait::~TAppWait() {
    // Hiding gives the main window its input back immediately, while the dialog object goes later,
    // from the event loop. The owner is held as a plain pointer and must still exist here.
    dialog_->hide();
    dialog_->deleteLater();
    if (owner_) {
        owner_->raise();
        owner_->activateWindow();
    }
}

TAppWait::TResult TAppWait::Run(const TLaunchCommand &command, const QString &file, int handOffMs) {
    QEventLoop loop;
    QObject::connect(dialog_, &TDlgBox_WaitApp::Finished, &loop, &QEventLoop::quit);
    auto waitForUser = [&] {
        dialog_->SwitchToUserWait();
        // The flags are tested before each exec(), because a quit() sent to a loop that is not
        // running is lost. Any wake-up that sets neither flag simply waits again.
        while (!dialog_->Stop && !dialog_->Done)
            loop.exec();
        return dialog_->Stop ? Stopped : EndedByItself;
    };
    if (command.Program.isEmpty()) {
        // No program to wait for: the desktop opens the file and the user says when done.
        if (!QProcess::startDetached(QStringLiteral("xdg-open"), {file})) return NotStarted;
        return waitForUser();
    }
    // On the heap: when the user stops listening the program keeps running
    // and the process object goes when it ends.
    auto *process = new QProcess(qApp);
    process->setProgram(command.Program);
    process->setArguments(command.Arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    bool ended = false, failed = false;
    QObject::connect(process, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    // A program that cannot be started reports this error and never emits finished, so without
    // this handler the wait would not end. Other errors are ignored here; a crash still arrives
    // through finished.
    QObject::connect(process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        ended = failed = true;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    process->start();
    while (!ended && !dialog_->Stop)
        loop.exec();
    // Both handlers refer to local variables of this call, so they are cut off before Run can
    // return and leave the process object behind.
    process->disconnect(&loop);
    // "ended" is looked at before Stop, so if the program finishes while the user is still
    // confirming the stop, its own end decides the result.
    if (!ended) {
        // Listening stops, the program goes on: without a parent the process
        // object is not destroyed (which would kill the program) when the
        // application quits first.
        process->setParent(nullptr);
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return Stopped;
    }
    const bool normal = process->exitStatus() == QProcess::NormalExit;
    process->deleteLater();
    // This comes before the time test below: a failed start is also over quickly and would be
    // taken for a program that handed the file on.
    if (failed) return NotStarted;
    // After a crash the result is Stopped, the same as when the user gives up.
    if (!normal) return Stopped;
    // With handOffMs at 3000, a program that ends after 200 ms has probably passed the file to
    // another instance, so the user is asked; one that ends after 3000 ms or more counts as
    // finished.
    if (clock.elapsed() < handOffMs) return waitForUser();
    return EndedByItself;
}
