#pragma once
// ADODB.Stream: an in-memory byte (or text) buffer with a position, loaded from and saved to files.
#include "AdoForward.h"
#include "Variant.h"
#include <QByteArray>
#include <QString>

namespace ADODB {

class Stream {
public:
    static StreamPtr create();

    // Opens an empty stream (no source). A source (URL or record) is not supported: 3251.
    void Open(const VBA::Variant& source = {}, ConnectModeEnum mode = adModeUnknown,
              StreamOpenOptionsEnum options = adOpenStreamUnspecified, const QString& userName = {},
              const QString& password = {});
    void Close();
    int State() const { return m_open ? adStateOpen : adStateClosed; }

    StreamTypeEnum Type() const { return m_type; }
    void setType(StreamTypeEnum t);          // only at position 0 (3001 otherwise)
    QString Charset() const { return m_charset; }
    void setCharset(const QString& c);       // "unicode" (default), "utf-8", "windows-1252", "iso-8859-1"
    long long Size() const;
    long long Position() const;
    void setPosition(long long p);           // beyond Size is 3001
    bool EOS() const;
    void SetEOS();                           // truncates at Position

    // Binary streams: Read gives a byte array (Null at the end), Write takes one.
    VBA::Variant Read(long numBytes = adReadAll);
    void Write(const VBA::Variant& buffer);
    // Text streams.
    QString ReadText(long numChars = adReadAll);
    void WriteText(const QString& text, StreamWriteEnum options = adWriteChar);

    // Replaces the contents with the file's bytes, position 0. 3002 when it cannot be read.
    void LoadFromFile(const QString& fileName);
    // adSaveCreateNotExist fails (3004) on an existing file; adSaveCreateOverWrite replaces it.
    void SaveToFile(const QString& fileName, SaveOptionsEnum options = adSaveCreateNotExist);
    void CopyTo(const StreamPtr& dest, long numChars = -1);
    void Flush() {}

    const QByteArray& data() const { return m_data; }

private:
    Stream() = default;
    void requireOpen() const;
    bool m_open = false;
    StreamTypeEnum m_type = adTypeText;
    QString m_charset = QStringLiteral("unicode");
    QByteArray m_data;
    long long m_pos = 0;
};

} // namespace ADODB
