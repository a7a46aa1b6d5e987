/*
 * Paints test pages that can be recognised by their text or by the height of a blue band, and lets
 * a test add pages or complete the source while others read it. State changes before the matching
 * signal is emitted, so a slot sees the new count or completion.
 */
#include "TestPages.h"
#include <QFont>
#include <QPainter>
#include "VbError.h"

TestPages::TestPages(int count, const QPageLayout& layout, bool complete) : m_complete(complete) {
    m_layouts.assign(size_t(count), layout);
}

QPageLayout TestPages::a4(QPageLayout::Orientation o) {
    return QPageLayout(QPageSize(QPageSize::A4), o, QMarginsF(36, 36, 36, 36), QPageLayout::Point);
}

void TestPages::paintPage(int index, QPainter& p, double) const {
    // The call is recorded before the page may fail, so `painted` and `paintCalls` include the
    // failing page.
    ++paintCalls;
    painted.push_back(index);
    if (index == failOnPage) VBA::Raise(VBA::errInvalidProcedureCall, QStringLiteral("TestPages"), QStringLiteral("page fails"));
    const QSizeF size = pageSizePoints(index);
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(QRectF(36, 36, size.width() - 72, size.height() - 72));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(40);
    p.setFont(f);
    p.drawText(QRectF(36, 36, size.width() - 72, 120), Qt::AlignCenter, pageText(index));
    // A band whose height on the page tells the page (for printed sheets, whose text a reader
    // can no longer extract).
    p.fillRect(QRectF(72, bandTop(index), size.width() - 144, 40), QColor(30, 60, 160));
}

QString TestPages::pageText(int index) const { return QStringLiteral("Página %1").arg(index + 1); }

void TestPages::addPages(int count, const QPageLayout& layout) {
    // A batch gives one signal: adding 2 pages to 1 announces 3, not 2 and then 3.
    m_layouts.insert(m_layouts.end(), size_t(count), layout);
    emit pageCountChanged(pageCount());
}

void TestPages::finish() {
    m_complete = true;
    emit finished();
}
