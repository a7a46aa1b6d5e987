/*
 * Builds a complete HTML page around one table from a title, headings, alignments and rows
 * gathered beforehand. toHtml assembles the page in memory, passing the title and the cell texts
 * through escape, and save encodes that string as UTF-8 for the atomic file writer. Both leave the
 * writer's state unchanged, so more rows can be added and the page produced again.
 */
#include "HtmlWriter.h"
#include "VbError.h"
#include "AtomicFile.h"

namespace Export {

// The list grows on demand and skipped columns become Left: setting column 2 on an empty list
// gives Left, Left and then the given value.
void HtmlWriter::setAlignment(int column, Align align) {
    // A negative index would pass the growth loop and reach the list access, so it is rejected
    // first.
    if (column < 0) VBA::Raise(VBA::errSubscriptOutOfRange, QStringLiteral("HtmlWriter"));
    while (m_aligns.size() <= column) m_aligns << Align::Left;
    m_aligns[column] = align;
}

void HtmlWriter::addRow(const QStringList& cells, bool bold) { m_rows.append({cells, bold}); }

QString HtmlWriter::escape(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        case '\r':
            // Skips the LF of a CR LF pair, so the pair yields one break and not two.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
            out += QLatin1String("<br>");
            break;
        case '\n': out += QLatin1String("<br>"); break;
        default:
            // Other control characters have no place in HTML text.
            if (c.unicode() < 0x20 && c != QLatin1Char('\t')) out += QLatin1Char(' ');
            else out += c;
        }
    }
    return out;
}

QString HtmlWriter::toHtml() const {
    auto cellStart = [this](const char* tag, int column) {
        // Columns beyond the last alignment set count as Left, so a row may be wider than the
        // alignment list.
        const Align a = column < m_aligns.size() ? m_aligns[column] : Align::Left;
        QString s = QStringLiteral("<%1").arg(QLatin1String(tag));
        if (a == Align::Right) s += QLatin1String(" align=\"right\"");
        else if (a == Align::Center) s += QLatin1String(" align=\"center\"");
        return s + QLatin1Char('>');
    };
    QString html;
    html += QLatin1String("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    html += escape(m_title);
    html += QLatin1String("</title>\n<style>table{border-collapse:collapse}th,td{border:1px solid #999;padding:2px 6px}</style>\n</head>\n<body>\n");
    if (!m_title.isEmpty()) html += QLatin1String("<h1>") + escape(m_title) + QLatin1String("</h1>\n");
    html += QLatin1String("<table>\n");
    // Without headings the head section is left out, as an empty row would otherwise show.
    if (!m_headings.isEmpty()) {
        html += QLatin1String("<thead><tr>");
        for (int c = 0; c < m_headings.size(); ++c) html += cellStart("th", c) + escape(m_headings[c]) + QLatin1String("</th>");
        html += QLatin1String("</tr></thead>\n");
    }
    html += QLatin1String("<tbody>\n");
    for (const Row& r : m_rows) {
        html += QLatin1String("<tr>");
        for (int c = 0; c < r.cells.size(); ++c) {
            html += cellStart(r.bold ? "th" : "td", c) + escape(r.cells[c]);
            html += r.bold ? QLatin1String("</th>") : QLatin1String("</td>");
        }
        html += QLatin1String("</tr>\n");
    }
    html += QLatin1String("</tbody>\n</table>\n</body>\n</html>\n");
    return html;
}

void HtmlWriter::save(const QString& path) const {
    const QByteArray bytes = toHtml().toUtf8();
    if (!VBA::writeFileAtomically(path, bytes))
        VBA::Raise(75, QStringLiteral("HtmlWriter"), QStringLiteral("Não foi possível escrever o ficheiro \"%1\".").arg(path));
}

} // namespace Export
