#pragma once
// The unzip driver: options, the archive path, the extraction folder and the list of the
// archive's entries (from Directory), with the library's requests turned into events. Entry
// indexes run from 1 to FileCount; any other raises 9. Errors of a run reach the caller with the
// source "Veltrix.Zip.VBUnzip".
#include "BoundedArray.h"
#include "DateTime.h"
#include "InfoUnzip.h"
#include <QObject>
#include <QString>

namespace vex_zip {

class cUnzip : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ExtractOnlyNewer READ ExtractOnlyNewer WRITE setExtractOnlyNewer)
    Q_PROPERTY(bool SpaceToUnderScore READ SpaceToUnderScore WRITE setSpaceToUnderScore)
    Q_PROPERTY(bool PromptToOverwrite READ PromptToOverwrite WRITE setPromptToOverwrite)
    Q_PROPERTY(bool TestZip READ TestZip WRITE setTestZip)
    Q_PROPERTY(bool UseFolderNames READ UseFolderNames WRITE setUseFolderNames)
    Q_PROPERTY(bool OverwriteExisting READ OverwriteExisting WRITE setOverwriteExisting)
    Q_PROPERTY(bool ConvertCRToCRLF READ ConvertCRToCRLF WRITE setConvertCRToCRLF)
    Q_PROPERTY(bool CaseSensitiveFileNames READ CaseSensitiveFileNames WRITE setCaseSensitiveFileNames)
    Q_PROPERTY(int MessageLevel READ MessageLevel WRITE setMessageLevel)
    Q_PROPERTY(QString ZipFile READ ZipFile WRITE setZipFile)
    Q_PROPERTY(QString UnzipFolder READ UnzipFolder WRITE setUnzipFolder)
    Q_PROPERTY(int FileCount READ FileCount)

public:
    explicit cUnzip(QObject* parent = nullptr) : QObject(parent) {}

    bool ExtractOnlyNewer() const { return m_options.ExtractOnlyNewer != 0; }
    void setExtractOnlyNewer(bool v) { m_options.ExtractOnlyNewer = v ? 1 : 0; }
    bool SpaceToUnderScore() const { return m_options.SpaceToUnderscore != 0; }
    void setSpaceToUnderScore(bool v) { m_options.SpaceToUnderscore = v ? 1 : 0; }
    bool PromptToOverwrite() const { return m_options.PromptToOverwrite != 0; }
    void setPromptToOverwrite(bool v) { m_options.PromptToOverwrite = v ? 1 : 0; }
    // CRCs checked, nothing written.
    bool TestZip() const { return m_options.Test != 0; }
    void setTestZip(bool v) { m_options.Test = v ? 1 : 0; }
    bool UseFolderNames() const { return m_options.UseFolderNames != 0; }
    void setUseFolderNames(bool v) { m_options.UseFolderNames = v ? 1 : 0; }
    bool OverwriteExisting() const { return m_options.Overwrite != 0; }
    void setOverwriteExisting(bool v) { m_options.Overwrite = v ? 1 : 0; }
    bool ConvertCRToCRLF() const { return m_options.ConvertCR != 0; }
    void setConvertCRToCRLF(bool v) { m_options.ConvertCR = v ? 1 : 0; }
    // Names of the include list match by case when True.
    bool CaseSensitiveFileNames() const { return m_options.CaseSensitive != 0; }
    void setCaseSensitiveFileNames(bool v) { m_options.CaseSensitive = v ? 1 : 0; }
    int MessageLevel() const { return m_options.MessageLevel; }
    void setMessageLevel(int v) { m_options.MessageLevel = v; }

    QString ZipFile() const { return m_zipFile; }
    void setZipFile(const QString& v);   // also empties the entry list
    QString UnzipFolder() const { return m_unzipFolder; }
    void setUnzipFolder(const QString& v) { m_unzipFolder = v; }

    int FileCount() const { return int(m_entries.Count()); }
    QString Filename(long lIndex) const { return m_entries[lIndex].fileName; }
    QString FileDirectory(long lIndex) const { return m_entries[lIndex].folder; }
    qint64 FileSize(long lIndex) const { return m_entries[lIndex].size; }
    int32_t FileCompressionRatio(long lIndex) const { return m_entries[lIndex].factor; }
    VBA::Date FileDate(long lIndex) const { return m_entries[lIndex].date; }
    uint32_t FileCRC(long lIndex) const { return m_entries[lIndex].crc; }
    QString FileCompressionMethod(long lIndex) const { return m_entries[lIndex].method; }
    bool FileEncrypted(long lIndex) const { return m_entries[lIndex].encrypted; }
    // Whole part of size × compression factor ÷ 100.
    qint64 FilePackedSize(long lIndex) const;
    bool FileSelected(long lIndex) const { return m_entries[lIndex].selected; }
    void setFileSelected(long lIndex, bool v) { m_entries[lIndex].selected = v; }

    // Appends the archive's entries to the list (a second call appends them again); returns 0.
    int32_t Directory();
    // Extracts the selected entries (all when the list is empty or all are selected) into
    // UnzipFolder. True when the library's result is 0; False at once for an empty ZipFile.
    bool Unzip();
    int32_t lastResult() const { return m_lastResult; }
    // The library's version; dDate is left as it is.
    void GetVersion(int32_t& lMajor, int32_t& lMinor, int32_t& lRevision, VBA::Date& dDate, QString& sExtraInfo);

    // The list callback's work: one entry appended.
    void addListedEntry(const InfoUnzip::ListedEntry& e);

signals:
    void Cancel(const QString& sMsg, bool& bCancel);
    void OverwritePrompt(const QString& sFIle, int32_t& eResponse);
    void PasswordRequest(QString& sPassword, bool& bCancel);
    void Progress(int32_t lCount, const QString& sMsg);

private:
    struct Entry {
        QString fileName;
        QString folder;
        qint64 size = 0;
        int32_t factor = 0;
        QString method;
        VBA::Date date;
        uint32_t crc = 0;
        bool encrypted = false;
        bool selected = true;
    };

    InfoUnzip::DCL m_options;
    QString m_zipFile;
    QString m_unzipFolder;
    VBA::BoundedArray<Entry> m_entries{1, 0};
    int32_t m_lastResult = 0;
};

} // namespace vex_zip
