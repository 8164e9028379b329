/*
 * Converts error and notice texts to UTF-8 and prints them to standard error, dropping empty ones
 * and counting only errors.
 */
#include "cli/ConsoleErrors.h"

#include "cli/ConsoleOutput.h"
#include "platform/TextConvert.h"

namespace velmar::cli {

void ConsoleErrors::ReportError(const std::u16string& text)
{
    if (text.empty())
        return;
    ++count_;
    PrintErr(Utf16ToUtf8(text));
}

void ConsoleErrors::ReportNotice(const std::u16string& text)
{
    if (!text.empty())
        PrintErr(Utf16ToUtf8(text));
}

}  // namespace velmar::cli
