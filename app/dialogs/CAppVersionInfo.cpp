#include "app/dialogs/CAppVersionInfo.h"

#include "VersionInfo.h"

namespace velmar {

// English (United States), Unicode: the pair a version block is written with.
constexpr std::uint32_t kUsEnglishUnicode = 0x040904b0;

CAppVersionInfo::CAppVersionInfo()
    : languageCodePage_(kUsEnglishUnicode),
      fileDescription_(QString::fromUtf8(version::kFileDescription)),
      fileVersion_(QString::fromUtf8(version::kFileVersion)),
      internalName_(QString::fromUtf8(version::kInternalName)),
      originalFilename_(QString::fromUtf8(version::kOriginalFilename)),
      companyName_(QString::fromUtf8(version::kCompanyName)),
      productName_(QString::fromUtf8(version::kProductName)),
      legalCopyright_(QString::fromUtf8(version::kLegalCopyright))
{
}

}  // namespace velmar
