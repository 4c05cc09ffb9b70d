#pragma once

#include "regional/memo_text.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QString>

// A read-only memo for long reports: keeps the text as given (CR LF line breaks) and paints only
// the lines in view, so a report of a hundred thousand lines is shown at once. Whole lines are
// selected with the mouse or Ctrl+A and copied with Ctrl+C or the context menu.
class MemoView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit MemoView(QWidget *parent = nullptr);

    void setText(const QString &text);
    // The text with its lines already found (MemoLines of that very text).
    void setText(const QString &text, MemoLines lines);
    // Empties the memo, handing its text over.
    QString takeText();
    const QString &text() const { return m_text; }
    int lineCount() const { return int(m_lines.starts().size()); }
    QString line(int index) const;

    void selectAll();
    QString selectedText() const;
    void copy() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    int lineHeight() const;
    int lineAt(int y) const;
    void updateScrollBars();
    bool isSelected(int line) const;

    QString m_text;
    MemoLines m_lines;
    int m_contentWidth = 0;
    int m_anchor = -1, m_current = -1; // the selected lines, either order
};
