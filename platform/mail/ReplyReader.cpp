/*
 * Assembles server replies from bytes that arrive in arbitrary pieces. feed() collects a line and
 * passes it to lineDone(), which adds it to the current reply and queues that reply once complete,
 * for take() to hand out in order. After a limit breaks, feed() refuses input until clear().
 */
#include "ReplyReader.h"

namespace Mail {

int Reply::number() const {
    const QByteArray c = code();
    if (c.size() != 3) return 0;
    // toInt() alone would also accept signs and blanks. "+OK" gives 0, so positive() is false for
    // it.
    for (char ch : c)
        if (ch < '0' || ch > '9') return 0;
    return c.toInt();
}

void ReplyReader::clear() {
    m_line.clear();
    m_pendingCr = false;
    m_current = Reply();
    m_ready.clear();
    m_error.clear();
}

Reply ReplyReader::take() { return m_ready.isEmpty() ? Reply() : m_ready.takeFirst(); }

void ReplyReader::lineDone() {
    QByteArray bare = m_line;
    while (bare.endsWith('\n') || bare.endsWith('\r')) bare.chop(1);
    m_current.text += m_line;
    m_current.lines << bare;
    m_line.clear();
    const bool more = m_mode == Smtp && bare.size() >= 4 && bare[3] == '-';
    if (!more) {
        m_ready << m_current;
        m_current = Reply();
    } else if (m_current.lines.size() >= MaxReplyLines) {
        m_error = QStringLiteral("server reply longer than %1 lines").arg(MaxReplyLines);
    }
}

bool ReplyReader::feed(const QByteArray& bytes) {
    if (!m_error.isEmpty()) return false;
    for (char c : bytes) {
        if (m_pendingCr) {
            m_pendingCr = false;
            if (c == '\n') {
                m_line += c;
                lineDone();
                if (!m_error.isEmpty()) return false;
                continue;
            }
            lineDone();   // a lone CR ended the line
            if (!m_error.isEmpty()) return false;
        }
        m_line += c;
        // The line stays open until the next byte shows whether an LF belongs to it, even across
        // two calls.
        if (c == '\r') m_pendingCr = true;
        else if (c == '\n') lineDone();
        else if (m_line.size() > MaxLineBytes) m_error = QStringLiteral("server reply line longer than %1 bytes").arg(MaxLineBytes);
        if (!m_error.isEmpty()) return false;
    }
    return true;
}

} // namespace Mail
