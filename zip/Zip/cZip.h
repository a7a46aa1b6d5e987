#pragma once
// The zip driver: options, the list of names and one run of the Zip library per Zip or Delete,
// with the library's requests turned into events. Options read back as stored: StoreDirectories
// and StoreFolderNames are kept inverted, RecurseSubDirs as 2 or 0, MessageLevel as two flags.
// A new driver stores no folder entries and no folder names and does not recurse.
#include "BoundedArray.h"
#include "InfoZip.h"
#include <QObject>
#include <QString>

namespace vex_zip {

class cZip : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ZipFile READ ZipFile WRITE setZipFile)
    Q_PROPERTY(QString BasePath READ BasePath WRITE setBasePath)
    Q_PROPERTY(bool Encrypt READ Encrypt WRITE setEncrypt)
    Q_PROPERTY(bool AddComment READ AddComment WRITE setAddComment)
    Q_PROPERTY(bool IncludeSystemAndHiddenFiles READ IncludeSystemAndHiddenFiles WRITE setIncludeSystemAndHiddenFiles)
    Q_PROPERTY(bool StoreVolumeLabel READ StoreVolumeLabel WRITE setStoreVolumeLabel)
    Q_PROPERTY(bool StoreDirectories READ StoreDirectories WRITE setStoreDirectories)
    Q_PROPERTY(bool StoreFolderNames READ StoreFolderNames WRITE setStoreFolderNames)
    Q_PROPERTY(bool RecurseSubDirs READ RecurseSubDirs WRITE setRecurseSubDirs)
    Q_PROPERTY(bool UpdateOnlyIfNewer READ UpdateOnlyIfNewer WRITE setUpdateOnlyIfNewer)
    Q_PROPERTY(bool FreshenFiles READ FreshenFiles WRITE setFreshenFiles)
    Q_PROPERTY(bool ConvertCRLFToLF READ ConvertCRLFToLF WRITE setConvertCRLFToLF)
    Q_PROPERTY(bool ConvertLFToCRLF READ ConvertLFToCRLF WRITE setConvertLFToCRLF)
    Q_PROPERTY(bool AllowAppend READ AllowAppend WRITE setAllowAppend)
    Q_PROPERTY(int MessageLevel READ MessageLevel WRITE setMessageLevel)
    Q_PROPERTY(int FileSpecCount READ FileSpecCount)
    Q_PROPERTY(bool success READ success)

public:
    explicit cZip(QObject* parent = nullptr);

    QString ZipFile() const { return m_zipFile; }
    void setZipFile(const QString& v) { m_zipFile = v; }
    QString BasePath() const { return m_options.RootDir; }
    void setBasePath(const QString& v) { m_options.RootDir = v; }

    bool Encrypt() const { return m_options.Encrypt != 0; }
    void setEncrypt(bool v) { m_options.Encrypt = v ? 1 : 0; }
    bool AddComment() const { return m_options.Comment != 0; }
    void setAddComment(bool v) { m_options.Comment = v ? 1 : 0; }
    bool IncludeSystemAndHiddenFiles() const { return m_options.SystemAndHidden != 0; }
    void setIncludeSystemAndHiddenFiles(bool v) { m_options.SystemAndHidden = v ? 1 : 0; }
    bool StoreVolumeLabel() const { return m_options.VolumeLabel != 0; }
    void setStoreVolumeLabel(bool v) { m_options.VolumeLabel = v ? 1 : 0; }
    bool StoreDirectories() const { return m_options.NoDirEntries == 0; }
    void setStoreDirectories(bool v) { m_options.NoDirEntries = v ? 0 : 1; }
    bool StoreFolderNames() const { return m_options.JunkDirNames == 0; }
    void setStoreFolderNames(bool v) { m_options.JunkDirNames = v ? 0 : 1; }
    bool RecurseSubDirs() const { return m_options.Recurse != 0; }
    void setRecurseSubDirs(bool v) { m_options.Recurse = v ? 2 : 0; }
    bool UpdateOnlyIfNewer() const { return m_options.Update != 0; }
    void setUpdateOnlyIfNewer(bool v) { m_options.Update = v ? 1 : 0; }
    bool FreshenFiles() const { return m_options.Freshen != 0; }
    void setFreshenFiles(bool v) { m_options.Freshen = v ? 1 : 0; }
    bool ConvertCRLFToLF() const { return m_options.CRLFtoLF != 0; }
    void setConvertCRLFToLF(bool v) { m_options.CRLFtoLF = v ? 1 : 0; }
    bool ConvertLFToCRLF() const { return m_options.LFtoCRLF != 0; }
    void setConvertLFToCRLF(bool v) { m_options.LFtoCRLF = v ? 1 : 0; }
    bool AllowAppend() const { return m_options.Grow != 0; }
    void setAllowAppend(bool v) { m_options.Grow = v ? 1 : 0; }
    // 0 sets the first message flag, 1 the second, 2 neither; other values change nothing.
    int MessageLevel() const;
    void setMessageLevel(int v);

    void ClearFileSpecs();
    int32_t AddFileSpec(const QString& sSpec);   // returns 0
    int FileSpecCount() const { return int(m_fileSpecs.Count()); }
    QString FileSpec(long nIndex) const { return m_fileSpecs[nIndex]; }   // from 1; 9 outside

    // One run of the library; more than 1022 names raise 9 before it runs.
    void Zip();
    bool success() const { return m_lastResult == 0; }
    int32_t lastResult() const { return m_lastResult; }
    // Deletes the listed names from the archive; the result is not kept.
    void Delete();

    const InfoZip::ZPOPT& options() const { return m_options; }

signals:
    void Cancel(const QString& sMsg, bool& bCancel);
    void PasswordRequest(QString& sPassword, int32_t lMaxPasswordLength, bool bConfirm, bool& bCancel);
    void CommentRequest(QString& sComment, bool& bCancel);
    void Progress(int32_t lCount, const QString& sMsg);

private:
    QString m_zipFile;
    InfoZip::ZPOPT m_options;
    VBA::BoundedArray<QString> m_fileSpecs{1, 0};
    int32_t m_lastResult = 0;
};

} // namespace vex_zip
