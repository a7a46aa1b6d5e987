#pragma once
// A plain HTML table, for the grid's ".htm" exports: an optional title, a heading row and the
// rows' texts, every text escaped. Written in UTF-8; the target file is replaced only when the
// new file is complete.
#include <QList>
#include <QString>
#include <QStringList>

namespace Export {

class HtmlWriter {
public:
    enum class Align { Left, Right, Center };

    void setTitle(const QString& title) { m_title = title; }
    void setHeadings(const QStringList& headings) { m_headings = headings; }
    void setAlignment(int column, Align align);
    // Bold rows (totals) stand out as the heading does.
    void addRow(const QStringList& cells, bool bold = false);
    int rowCount() const { return int(m_rows.size()); }

    QString toHtml() const;
    // Error 75 when the file cannot be written; the old file then stays as it was.
    void save(const QString& path) const;

    // Text as HTML: & < > " ' escaped, line breaks as <br>.
    static QString escape(const QString& text);

private:
    struct Row { QStringList cells; bool bold; };
    QString m_title;
    QStringList m_headings;
    QList<Align> m_aligns;
    QList<Row> m_rows;
};

} // namespace Export
