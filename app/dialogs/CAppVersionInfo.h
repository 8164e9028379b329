#pragma once

#include <QString>
#include <cstdint>

namespace velmar {

// The program's version information, from the header the build generates
// (the counterpart of the executable's version resource). Pure.
class CAppVersionInfo {
public:
    CAppVersionInfo();

    std::uint32_t LanguageCodePage() const { return languageCodePage_; }
    const QString& FileDescription() const { return fileDescription_; }
    const QString& FileVersion() const { return fileVersion_; }
    const QString& InternalName() const { return internalName_; }
    const QString& OriginalFilename() const { return originalFilename_; }
    const QString& CompanyName() const { return companyName_; }
    const QString& ProductName() const { return productName_; }
    const QString& LegalCopyright() const { return legalCopyright_; }

private:
    std::uint32_t languageCodePage_;
    QString fileDescription_;
    QString fileVersion_;
    QString internalName_;
    QString originalFilename_;
    QString companyName_;
    QString productName_;
    QString legalCopyright_;
};

}  // namespace velmar
