#include "output/drivers/alsa/CAlsaDriverProvider.h"

#include <alsa/asoundlib.h>

#include <memory>
#include <optional>

#include "output/drivers/alsa/CAlsaDriver.h"

namespace velmar {
namespace {

constexpr int kMaxDevicesPerCard = 64;

AsioDriverEntry EntryFor(std::string name, std::string pcm, int card)
{
    AsioDriverEntry entry;
    entry.name = name;
    entry.alsaCard = card;
    entry.create = [name, pcm] { return std::make_shared<CAlsaDriver>(name, pcm); };
    return entry;
}

void AddCard(int card, std::vector<AsioDriverEntry>& entries)
{
    const std::string ctlName = "hw:" + std::to_string(card);
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, ctlName.c_str(), 0) < 0)
        return;
    snd_ctl_card_info_t* cardInfo = nullptr;
    snd_pcm_info_t* pcmInfo = nullptr;
    snd_ctl_card_info_alloca(&cardInfo);
    snd_pcm_info_alloca(&pcmInfo);
    std::string cardName = ctlName;
    if (snd_ctl_card_info(ctl, cardInfo) >= 0 && snd_ctl_card_info_get_name(cardInfo) != nullptr)
        cardName = snd_ctl_card_info_get_name(cardInfo);
    int device = -1;
    for (int n = 0; n < kMaxDevicesPerCard; ++n) {
        if (snd_ctl_pcm_next_device(ctl, &device) < 0 || device < 0)
            break;
        snd_pcm_info_set_device(pcmInfo, unsigned(device));
        snd_pcm_info_set_subdevice(pcmInfo, 0);
        snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_PLAYBACK);
        if (snd_ctl_pcm_info(ctl, pcmInfo) < 0)
            continue;  // a capture-only device
        const char* deviceName = snd_pcm_info_get_name(pcmInfo);
        const std::string pcm = "hw:" + std::to_string(card) + "," + std::to_string(device);
        entries.push_back(EntryFor(
            cardName + ": " + (deviceName ? deviceName : "") + " (" + pcm + ")", pcm, card));
    }
    snd_ctl_close(ctl);
}

void AddConfigured(std::vector<AsioDriverEntry>& entries)
{
    // A reference to the library's shared configuration: it is parsed once
    // per run (and again only when its files change), and the device open
    // that follows uses the same tree.
    snd_config_t* top = nullptr;
    if (snd_config_update_ref(&top) < 0 || top == nullptr)
        return;
    snd_config_t* outputs = nullptr;
    if (snd_config_search(top, "velmar.outputs", &outputs) >= 0 &&
        snd_config_get_type(outputs) == SND_CONFIG_TYPE_COMPOUND) {
        snd_config_iterator_t i;
        snd_config_iterator_t next;
        snd_config_for_each(i, next, outputs)
        {
            snd_config_t* node = snd_config_iterator_entry(i);
            const char* id = nullptr;
            const char* description = nullptr;
            if (snd_config_get_id(node, &id) < 0 || id == nullptr ||
                snd_config_get_string(node, &description) < 0 || description == nullptr)
                continue;
            entries.push_back(EntryFor(std::string(description) + " (" + id + ")", id, -1));
        }
    }
    snd_config_unref(top);
}

// The card of a name that ends in " (hw:C,D)", as a card's devices do.
std::optional<int> CardOfName(const std::string& name)
{
    if (name.empty() || name.back() != ')')
        return std::nullopt;
    const std::size_t open = name.rfind(" (hw:");
    if (open == std::string::npos)
        return std::nullopt;
    const std::size_t first = open + 5;
    const std::size_t comma = name.find(',', first);
    if (comma == std::string::npos || comma == first || comma + 1 >= name.size() - 1)
        return std::nullopt;
    int card = 0;
    for (std::size_t i = first; i < comma; ++i) {
        if (name[i] < '0' || name[i] > '9' || card > 1000)
            return std::nullopt;
        card = card * 10 + (name[i] - '0');
    }
    for (std::size_t i = comma + 1; i + 1 < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return std::nullopt;
    }
    return card;
}

}  // namespace

void CAlsaDriverProvider::EnumerateFor(const std::string& name,
                                       std::vector<AsioDriverEntry>& entries)
{
    // Walking the cards opens a control per card number the system might
    // have; a name of a configured output or of another family needs none.
    // Names are found regardless of case.
    std::string lower = name;
    for (char& c : lower)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (const std::optional<int> card = CardOfName(lower))
        AddCard(*card, entries);
    AddConfigured(entries);
}

void CAlsaDriverProvider::Enumerate(std::vector<AsioDriverEntry>& entries)
{
    int card = -1;
    // No cards: snd_card_next answers -1 at once, or an error; both end the walk.
    for (int n = 0; n < 64; ++n) {
        if (snd_card_next(&card) < 0 || card < 0)
            break;
        AddCard(card, entries);
    }
    AddConfigured(entries);
}

}  // namespace velmar
