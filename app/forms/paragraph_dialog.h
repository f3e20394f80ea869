// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The "Paragraph Attributes" dialog (TDlgBox_Paragraph): indents, numbering,
// line spacing, space before and after, alignment of the paragraph at the
// caret, on five pages chosen from a list. Values are in points.
#pragma once

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QStackedWidget;
class QTextCursor;

// The paragraph as the dialog shows it.
struct TParagraphValues {
    int First = 0, Left = 0, Right = 0; // first line, other lines, right (points)
    int Numbering = 0;                  // 0 none, 1 bullet, 2 arabic, 3/4 letters, 5/6 roman
    int LineRule = 0;     // 0 single, 1 one and half, 2 double, 3 at least, 4 specified, 5 multiple
    double LineValue = 0; // points for specified, a factor for multiple
    int Before = 0, After = 0;
    int Alignment = 0; // 0 left, 1 centre, 2 right, 3 justify
    bool operator==(const TParagraphValues &) const = default;
};

class TDlgBox_Paragraph : public QDialog {
    Q_OBJECT
  public:
    TDlgBox_Paragraph(const TParagraphValues &values, int page, QWidget *parent = nullptr);

    // What the dialog shows now; LineValue is -1 when its text does not read as a number.
    TParagraphValues Values() const;
    int Page() const;
    void ShowPage(int page);
    // The up-down of the line-spacing value: +1 or -1.
    void StepLineValue(int delta);

    // The paragraph at the caret, and the changes of chosen against shown.
    static TParagraphValues FromCursor(const QTextCursor &cursor);
    static void ApplyTo(QTextCursor &cursor, const TParagraphValues &shown,
                        const TParagraphValues &chosen);

    QListWidget *ListView1;
    QGroupBox *GroupBox_Page;
    QStackedWidget *Pages;
    QSpinBox *Edit_FirstIndent, *Edit_LeftIndent, *Edit_RightIndent;
    QComboBox *ComboBox_Bullet;
    QComboBox *ComboBox_LineSpacing;
    QLineEdit *Edit_LineValue;
    QSpinBox *Edit_SpaceBefore, *Edit_SpaceAfter;
    QComboBox *ComboBox_Alignment;

  private:
    void LineRuleChanged();
};
