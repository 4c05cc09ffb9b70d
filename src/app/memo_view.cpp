/*
 * Shows a long text by way of a table of line starts and lengths, so that scrolling, hit testing
 * and selecting all work in whole lines. setText() stores the text with its table, drops the
 * selection and sizes the scroll bars; painting, the mouse and copying then index that same table.
 * The vertical bar counts lines, the horizontal one pixels. m_anchor and m_current hold the
 * selection as line indexes, both -1 when nothing is selected, and each change to them asks for a
 * repaint.
 */
#include "app/memo_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace {
constexpr int Margin = 3;
// Shared by the measuring in setText() and the painting, so that both arrive at the same width for
// a line.
constexpr int TextFlags = Qt::TextExpandTabs | Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop;
} // namespace

MemoView::MemoView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
}

void MemoView::setText(const QString &text) { setText(text, MemoLines::of(text)); }

void MemoView::setText(const QString &text, MemoLines lines)
{
    m_text = text;
    m_lines = std::move(lines);
    // Indexes into the old text could lie past the end of the new table, so the selection goes
    // with the text it belonged to.
    m_anchor = m_current = -1;
    // The widest line is taken to be the longest; painting widens the range if another is wider.
    const QString longest = m_text.mid(m_lines.longestStart(), m_lines.longest());
    // The very wide rectangle keeps the measured line from being limited by the viewport; a
    // longest line of 400 pixels gives 406 with both margins.
    m_contentWidth = fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 100), TextFlags, longest).width() + 2 * Margin;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

QString MemoView::takeText()
{
    // Once the text is moved out, setText() with an empty one also resets the table, the selection
    // and the scroll bars.
    QString text = std::move(m_text);
    setText(QString());
    return text;
}

QString MemoView::line(int index) const { return m_text.mid(m_lines.starts().at(index), m_lines.lengths().at(index)); }

// At least 1, because lineAt() and updateScrollBars() divide by it.
int MemoView::lineHeight() const { return qMax(1, fontMetrics().lineSpacing()); }

int MemoView::lineAt(int y) const
{
    if (m_lines.starts().isEmpty())
        return -1;
    const int line = verticalScrollBar()->value() + qMax(0, y - Margin) / lineHeight();
    return qBound(0, line, lineCount() - 1);
}

void MemoView::updateScrollBars()
{
    // Only rows that fit whole are counted, so the last line can be scrolled fully into view: 323
    // pixels at 16 a line make 20 rows, and 1000 lines then scroll from 0 to 980.
    const int visible = qMax(1, (viewport()->height() - Margin) / lineHeight());
    verticalScrollBar()->setRange(0, qMax(0, lineCount() - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, qMax(0, m_contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth() * 2);
}

bool MemoView::isSelected(int line) const
{
    if (m_anchor < 0)
        return false;
    // Dragging upwards leaves m_current below m_anchor, so the two are put in order here.
    return line >= qMin(m_anchor, m_current) && line <= qMax(m_anchor, m_current);
}

void MemoView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const int h = lineHeight();
    const int first = verticalScrollBar()->value();
    const int x = Margin - horizontalScrollBar()->value();
    const int width = viewport()->width();
    int widest = m_contentWidth;
    // Starts at the scrolled line and stops at the first row that would begin below the viewport;
    // a row cut off by the lower edge is still painted.
    for (int i = first, y = Margin; i < lineCount() && y < viewport()->height(); ++i, y += h) {
        const QString text = line(i);
        if (isSelected(i)) {
            // Spans the viewport rather than the text, so the highlight stays whole when the view
            // is scrolled sideways.
            p.fillRect(QRect(0, y, width, h), palette().highlight());
            p.setPen(palette().color(QPalette::HighlightedText));
        } else {
            p.setPen(palette().color(QPalette::Text));
        }
        QRect used;
        p.drawText(QRect(x, y, 1 << 20, h), TextFlags, text, &used);
        widest = qMax(widest, used.width() + 2 * Margin);
    }
    // The width only grows here, so painting the same lines again finds nothing wider and the
    // scroll range settles.
    if (widest > m_contentWidth) {
        m_contentWidth = widest;
        updateScrollBars();
    }
}

void MemoView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void MemoView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons leave the selection alone, so a right click can still copy it from the context
    // menu.
    if (event->button() == Qt::LeftButton) {
        m_anchor = m_current = lineAt(event->position().toPoint().y());
        viewport()->update();
    }
}

void MemoView::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && m_anchor >= 0) {
        m_current = lineAt(event->position().toPoint().y());
        viewport()->update();
    }
}

void MemoView::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

void MemoView::selectAll()
{
    // Without lines, an anchor of 0 would claim a selection and selectedText() would index an
    // empty table.
    if (m_lines.starts().isEmpty())
        return;
    m_anchor = 0;
    m_current = lineCount() - 1;
    viewport()->update();
}

QString MemoView::selectedText() const
{
    if (m_anchor < 0)
        return {};
    const int from = qMin(m_anchor, m_current), to = qMax(m_anchor, m_current);
    const qsizetype begin = m_lines.starts().at(from);
    // One cut from the first line's start to the last line's end, so the breaks between lines come
    // along as stored. Starts 0 and 4 with lengths 2 and 2 give six characters, the two between
    // the lines included.
    const qsizetype end = m_lines.starts().at(to) + m_lines.lengths().at(to);
    return m_text.mid(begin, end - begin);
}

void MemoView::copy() const
{
    if (m_anchor >= 0)
        QApplication::clipboard()->setText(selectedText());
}

void MemoView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else {
        QScrollBar *v = verticalScrollBar();
        switch (event->key()) {
        case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case Qt::Key_Home: v->triggerAction(QAbstractSlider::SliderToMinimum); break;
        case Qt::Key_End: v->triggerAction(QAbstractSlider::SliderToMaximum); break;
        // Returns before the accept() below, so the base class decides about the other keys, and
        // those it does not use can reach the parent.
        default: QAbstractScrollArea::keyPressEvent(event); return;
        }
    }
    event->accept();
}

void MemoView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("Copy"), this, [this] { copy(); });
    copyAction->setEnabled(m_anchor >= 0);
    menu.addAction(tr("Select All"), this, [this] { selectAll(); })->setEnabled(!m_lines.starts().isEmpty());
    menu.exec(event->globalPos());
}
