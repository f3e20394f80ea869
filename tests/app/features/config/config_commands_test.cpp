// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Where the file lives, and the start-up load, "Save configuration" and
// "Reload configuration" as the main window runs them.
#include "config_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "config_options.h"
#include "config_test_support.h"

namespace {

// Sets an environment variable for one test and restores it afterwards.
class EnvVar {
  public:
    // Saves the old state before touching the variable. had_ is kept apart from old_ because
    // qgetenv returns an empty array both for an unset variable and for an empty one. A null value
    // unsets the variable. Only the pointer to the name is stored, so the string must outlive the
    // object; the tests pass literals.
    EnvVar(const char *name, const QByteArray *value) : name_(name) {
        had_ = qEnvironmentVariableIsSet(name);
        old_ = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Objects for the same variable must end in the reverse order of their creation, as nested
    // scopes do, or an older value would not come back last.
    ~EnvVar() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

  private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

class ConfigPlace : public ConfigDirTest {};

TEST_F(ConfigPlace, PortableFileNextToTheProgramWins) {
    QDir(dir_.path()).mkpath("bin");
    QDir(dir_.path()).mkpath("xdg");
    const QByteArray xdg = Path("xdg").toUtf8();
    EnvVar env("XDG_CONFIG_HOME", &xdg);
    // The program folder exists but holds no file yet, so the XDG path is the answer; the same
    // call changes its answer once the file below is written.
    EXPECT_EQ(Path("xdg/quillmark/Quillmark.ini"), ConfigFilePath(Path("bin")));
    WriteFile(Path("bin/Quillmark.ini"), "");
    EXPECT_EQ(Path("bin/Quillmark.ini"), ConfigFilePath(Path("bin")));
}

TEST_F(ConfigPlace, XdgConfigHomeOrTheHomeFolder) {
    // HOME points into the test folder, so that the fallback cases and the save below do not reach
    // the real home folder.
    const QByteArray home = Path("home").toUtf8();
    EnvVar homeVar("HOME", &home);
    const struct {
        const char *xdg; // nullptr: unset
        QString want;
    } cases[] = {
        {nullptr, Path("home/.config/quillmark/Quillmark.ini")},
        {"", Path("home/.config/quillmark/Quillmark.ini")},
        {"relative/dir", Path("home/.config/quillmark/Quillmark.ini")},
        {"/etc/xdg-test", "/etc/xdg-test/quillmark/Quillmark.ini"},
    };
    for (const auto &c : cases) {
        QByteArray value(c.xdg ? c.xdg : "");
        // Lives for one pass, so the variable is restored before the next case sets it.
        EnvVar env("XDG_CONFIG_HOME", c.xdg ? &value : nullptr);
        EXPECT_EQ(c.want, ConfigFilePath(Path("bin"))) << (c.xdg ? c.xdg : "(unset)");
    }
    // The folder appears with the first save.
    EnvVar env("XDG_CONFIG_HOME", nullptr);
    TConfigOptions o;
    // The calls above only worked out paths and created nothing.
    ASSERT_FALSE(QFileInfo::exists(Path("home/.config")));
    ASSERT_TRUE(o.SaveConfig(ConfigFilePath(Path("bin"))));
    EXPECT_TRUE(QFileInfo(Path("home/.config/quillmark/Quillmark.ini")).isFile());
}

// Records what the commands ask of the window, in order.
class RecordingHost : public TConfigHost {
  public:
    QStringList calls;
    int placementState = 0;

    void ShowPrompt(const QString &text) override { calls << "prompt " + text; }
    void ShowError(const QString &text) override { calls << "error " + text; }
    // The fixed bounds make it visible in a saved file that this ran before the write.
    void CollectPlacement(TConfigOptions &o) override {
        calls << "collect";
        o.StoreWindowPlacement(placementState, 5, 6, 700, 500);
    }
    // Logs values taken from the record, so the entry shows what had been loaded by the time of
    // the call.
    void ApplyOptions(const TConfigOptions &o) override {
        calls << QString("apply state=%1 lines=%2").arg(o.MainForm.state).arg(o.TreeView.ShowLines);
    }
    void RebuildOutline() override { calls << "rebuild"; }
    void LocatePath(const QString &path) override { calls << "locate " + path; }
};

class ConfigCommands : public ConfigDirTest {};

TEST_F(ConfigCommands, StartupWithoutAFileAppliesTheDefaults) {
    TConfigOptions o;
    RecordingHost host;
    EXPECT_TRUE(LoadConfigAtStartup(o, Path("Quillmark.ini"), host));
    EXPECT_EQ(QStringList{"apply state=2 lines=1"}, host.calls);
    EXPECT_TRUE(o == TConfigOptions());
}

TEST_F(ConfigCommands, StartupWithAnUnreadableFileShowsTheErrorAndGoesOn) {
    // A folder under the file's name exists but cannot be read as a file, which separates this
    // case from a missing file.
    QDir(dir_.path()).mkdir("Quillmark.ini");
    TConfigOptions o;
    RecordingHost host;
    EXPECT_FALSE(LoadConfigAtStartup(o, Path("Quillmark.ini"), host));
    EXPECT_EQ((QStringList{"error Fails to load configuration.", "apply state=2 lines=1"}),
              host.calls);
}

TEST_F(ConfigCommands, SaveConfiguration) {
    TConfigOptions o;
    RecordingHost host;
    EXPECT_TRUE(SaveConfiguration(o, Path("Quillmark.ini"), host));
    EXPECT_EQ((QStringList{"prompt Saving config ...", "collect"}), host.calls);
    TConfigOptions back;
    ASSERT_TRUE(back.LoadConfig(Path("Quillmark.ini")));
    // The default state is 2, so a 0 in the file can only come from CollectPlacement.
    EXPECT_EQ(0, back.MainForm.state);
    EXPECT_EQ(700, back.MainForm.width);

    // A file that cannot be read stays, and the user is told.
    QDir(dir_.path()).mkdir("dir.ini");
    host.calls.clear();
    EXPECT_FALSE(SaveConfiguration(o, Path("dir.ini"), host));
    EXPECT_EQ(
        (QStringList{"prompt Saving config ...", "collect", "error Fails to save configuration."}),
        host.calls);
    EXPECT_TRUE(QFileInfo(Path("dir.ini")).isDir());
}

TEST_F(ConfigCommands, ReloadConfigurationSelectsTheItemAgain) {
    // Both values differ from the defaults, so "state=0 lines=0" proves that the file was read
    // before ApplyOptions ran.
    WriteFile(Path("Quillmark.ini"), "TreeView.ShowLines\t\t=false\r\nMainForm.state\t\t=0");
    TConfigOptions o;
    RecordingHost host;
    EXPECT_TRUE(ReloadConfiguration(o, Path("Quillmark.ini"), host, "\\notes\\today"));
    EXPECT_EQ((QStringList{"prompt Loading config ...", "apply state=0 lines=0", "rebuild",
                           "prompt Locate last path ...", "locate \\notes\\today"}),
              host.calls);

    host.calls.clear();
    // With no last path, both the second prompt and LocatePath are left out.
    EXPECT_TRUE(ReloadConfiguration(o, Path("Quillmark.ini"), host, QString()));
    EXPECT_EQ((QStringList{"prompt Loading config ...", "apply state=0 lines=0", "rebuild"}),
              host.calls);
}

} // namespace
