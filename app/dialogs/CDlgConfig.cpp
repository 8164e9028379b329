/*
 * Lets the user edit a private copy of the configuration, which changes only in accept(). The
 * constructor builds the widgets, loads the working values, fills the device list and only then
 * starts the periodic refill. The selected device name drives the rest: each new selection or
 * refill decides which DSD buttons are enabled and checked. The user's own decode choice is kept
 * apart from the checked button, because a device may force another one.
 */
#include "app/dialogs/CDlgConfig.h"

#include <QCloseEvent>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/DialogTexts.h"
#include "output/CDevNameInfo.h"

namespace velmar {

namespace {
const char16_t kWasapiPrefix[] = u"WASAPI:";
// Room for the longest value in the range, "-192".
constexpr int kMaxThresholdUnits = 4;
constexpr int kMaxThresholdTextUnits = 15;
}  // namespace

CDlgConfig::CDlgConfig(QWidget* parent, const CAppConfigData& config,
                       std::shared_ptr<IDeviceLister> devices)
    : QDialog(parent), config_(config), devices_(std::move(devices))
{
    setWindowTitle(QStringLiteral("Preferences"));
    auto* layout = new QVBoxLayout(this);

    auto* deviceBox = new QGroupBox(QStringLiteral("Device"), this);
    combo_ = new QComboBox(deviceBox);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo_->setMinimumContentsLength(32);
    (new QVBoxLayout(deviceBox))->addWidget(combo_);
    layout->addWidget(deviceBox);

    auto* mp3Box = new QGroupBox(QStringLiteral("MP3 Gapless"), this);
    auto* mp3Layout = new QHBoxLayout(mp3Box);
    gapless_ = new QCheckBox(QStringLiteral("Enable"), mp3Box);
    auto* thresholdLabel = new QLabel(QStringLiteral("Gapless Threshold"), mp3Box);
    threshold_ = new QSpinBox(mp3Box);
    threshold_->setRange(kThresholdMin, kThresholdMax);
    threshold_->setSingleStep(1);
    threshold_->setDisplayIntegerBase(10);
    // Only the arrows change the number.
    if (auto* edit = threshold_->findChild<QLineEdit*>()) {
        edit->setReadOnly(true);
        edit->setMaxLength(kMaxThresholdUnits);
    }
    auto* dbLabel = new QLabel(QStringLiteral("dB"), mp3Box);
    mp3Layout->addWidget(gapless_);
    mp3Layout->addWidget(thresholdLabel);
    mp3Layout->addWidget(threshold_);
    mp3Layout->addWidget(dbLabel);
    layout->addWidget(mp3Box);

    auto* decodeBox = new QGroupBox(QStringLiteral("Decode Mode"), this);
    auto* decodeLayout = new QVBoxLayout(decodeBox);
    dop_ = new QRadioButton(QStringLiteral("DSD over PCM"), decodeBox);
    native_ = new QRadioButton(QStringLiteral("DSD Native"), decodeBox);
    toPcm_ = new QRadioButton(QStringLiteral("DSD to PCM"), decodeBox);
    decodeLayout->addWidget(dop_);
    decodeLayout->addWidget(native_);
    decodeLayout->addWidget(toPcm_);
    decodeGroup_ = new QButtonGroup(this);
    // The ids are the stored DecodeMode values: 0 over PCM, 1 native, 2 to PCM. CheckDecodeMode()
    // looks buttons up by them and accept() writes the same numbers, so the three places must
    // agree.
    decodeGroup_->addButton(dop_, 0);
    decodeGroup_->addButton(native_, 1);
    decodeGroup_->addButton(toPcm_, 2);
    layout->addWidget(decodeBox);

    auto* ramBox = new QGroupBox(QStringLiteral("Audio Data Handling"), this);
    auto* ramLayout = new QVBoxLayout(ramBox);
    normal_ = new QRadioButton(QStringLiteral("Normal"), ramBox);
    expand_ = new QRadioButton(QStringLiteral("Expand to RAM (Needs More Memory)"), ramBox);
    ramLayout->addWidget(normal_);
    ramLayout->addWidget(expand_);
    ramGroup_ = new QButtonGroup(this);
    ramGroup_->addButton(normal_, 0);
    ramGroup_->addButton(expand_, 1);
    layout->addWidget(ramBox);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &CDlgConfig::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &CDlgConfig::reject);

    // Texts from the string table.
    SetTitleFromTable(this, 133);
    SetTextFromTable(buttons_->button(QDialogButtonBox::Ok), 236);
    SetTextFromTable(buttons_->button(QDialogButtonBox::Cancel), 237);
    if (const auto t = LoadAppString(1004))
        deviceBox->setTitle(*t);
    if (const auto t = LoadAppString(1051))
        mp3Box->setTitle(*t);
    SetTextFromTable(gapless_, 1032);
    SetTextFromTable(thresholdLabel, 1041);
    SetTextFromTable(dbLabel, 1042);
    if (const auto t = LoadAppString(1038))
        decodeBox->setTitle(*t);
    SetTextFromTable(dop_, 1015);
    SetTextFromTable(native_, 1016);
    SetTextFromTable(toPcm_, 1019);
    if (const auto t = LoadAppString(1039))
        ramBox->setTitle(*t);
    SetTextFromTable(normal_, 1017);
    SetTextFromTable(expand_, 1018);

    // Working values from the configuration.
    selected_ = config_.Device.value;
    decodeMode_ = config_.DecodeMode.value;
    threshold_->setValue(config_.ThrGapless.value);
    gapless_->setChecked(config_.Mp3Gapless.value);
    CheckDecodeMode(decodeMode_);
    CheckOnly(ramGroup_, ramGroup_->button(config_.RamMode.value));

    // Forced because shown_ starts empty: with no device answering, an unforced call would see no
    // change and return before disabling the DSD buttons.
    FillDeviceList(true);

    connect(combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString text = index >= 0 ? combo_->itemText(index) : QString();
        if (text.isEmpty())
            return;
        selected_ = text.toStdU16String();
        UpdateTransportButtons(selected_);
    });
    // idClicked comes from user clicks, not from setChecked(). A button checked by
    // UpdateTransportButtons() therefore leaves decodeMode_ alone, and the user's choice returns
    // with the next device that supports it.
    connect(decodeGroup_, &QButtonGroup::idClicked, this, [this](int id) { decodeMode_ = id; });

    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, [this] { FillDeviceList(false); });
    refresh_.start();
    // Sound cards coming and going show up in /dev/snd at once.
    if (QDir(QStringLiteral("/dev/snd")).exists())
        soundDevices_.addPath(QStringLiteral("/dev/snd"));
    connect(&soundDevices_, &QFileSystemWatcher::directoryChanged, this,
            [this] { FillDeviceList(false); });
}

QAbstractButton* CDlgConfig::OkButton() const
{
    return buttons_->button(QDialogButtonBox::Ok);
}

// A null button, which QButtonGroup::button() returns for an unknown id, leaves the whole group
// unchecked.
void CDlgConfig::CheckOnly(QButtonGroup* group, QAbstractButton* button)
{
    // An exclusive group cannot be left with nothing checked.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(b == button);
    group->setExclusive(true);
}

void CDlgConfig::CheckDecodeMode(int mode)
{
    CheckOnly(decodeGroup_, decodeGroup_->button(mode));
}

void CDlgConfig::FillDeviceList(bool force)
{
    // Stored even when the visible list stays the same, because UpdateTransportButtons() reads the
    // device flags from here.
    enumerated_ = devices_->Enumerate();
    std::vector<std::u16string> available;
    for (const DeviceChoice& device : enumerated_) {
        if (devices_->Probe(device.name))
            available.push_back(device.name);
    }
    // The same names in the same order leave the combo box untouched, so the timer does not
    // rebuild it under the user's hand every second.
    if (!force && available == shown_)
        return;
    // Without the block, adding the first item would make it current and the handler would
    // overwrite selected_. With devices A and B and B selected, adding A would change the
    // selection to A before B is compared.
    const QSignalBlocker block(combo_);
    combo_->clear();
    int select = -1;
    for (std::size_t i = 0; i < available.size(); ++i) {
        combo_->addItem(QString::fromStdU16String(available[i]));
        if (available[i] == selected_)
            select = static_cast<int>(i);
    }
    // With no match the index is -1 and the name is forgotten, so a device that vanishes is not
    // selected again when it returns. accept() then does nothing until the user picks a row.
    combo_->setCurrentIndex(select);
    if (select < 0)
        selected_.clear();
    // Called directly, since the blocked signal cannot reach the handler that normally does it.
    UpdateTransportButtons(selected_);
    shown_ = std::move(available);
}

// Enables the DSD buttons for a device and checks the one that applies. A name not found among the
// enumerated devices counts as having no flags. With an empty name the checked button stays as it
// is.
void CDlgConfig::UpdateTransportButtons(const std::u16string& name)
{
    if (name.empty()) {
        dop_->setEnabled(false);
        native_->setEnabled(false);
        return;
    }
    std::uint8_t flags = 0;
    for (const DeviceChoice& device : enumerated_) {
        if (device.name == name) {
            flags = device.flags;
            break;
        }
    }
    // Converting to PCM works on every device; keep it when it is the choice.
    toPcm_->setEnabled(true);
    if ((flags & kDeviceFlagBothTransports) != 0) {
        dop_->setEnabled(true);
        native_->setEnabled(true);
        CheckDecodeMode(decodeMode_);
    } else if (name.starts_with(kWasapiPrefix)) {
        dop_->setEnabled(false);
        native_->setEnabled(false);
        // Button 0 is checked although it is disabled, and accept() still saves it because it
        // reads only the checked state. With decodeMode_ 1 on such a device, 0 is saved while
        // decodeMode_ stays 1. A choice of 2 is left standing.
        if (decodeMode_ != 2)
            CheckDecodeMode(0);
    } else {
        dop_->setEnabled(false);
        native_->setEnabled(true);
        if (decodeMode_ != 2)
            CheckDecodeMode(1);
    }
}

// Without a current device the dialog stays open and the configuration is unchanged.
void CDlgConfig::accept()
{
    if (combo_->currentIndex() < 0)
        return;
    selected_ = combo_->currentText().toStdU16String();
    bool ok = false;
    // Text that does not parse as a decimal number is stored as 0 below.
    const int threshold = threshold_->text().left(kMaxThresholdTextUnits).toInt(&ok, 10);
    config_.Device.value = selected_;
    config_.ThrGapless.value = ok ? threshold : 0;
    // Read from the buttons, not from decodeMode_, because the device may have forced a different
    // mode.
    config_.DecodeMode.value = dop_->isChecked() ? 0 : toPcm_->isChecked() ? 2 : 1;
    config_.RamMode.value = normal_->isChecked() ? 0 : 1;
    config_.Mp3Gapless.value = gapless_->isChecked();
    QDialog::accept();
}

// QDialog's accept() and reject() both end here, so this one override covers OK, Cancel and
// Escape.
void CDlgConfig::done(int result)
{
    // No more probing once the dialog has ended, however it ended.
    refresh_.stop();
    QDialog::done(result);
}

void CDlgConfig::closeEvent(QCloseEvent* event)
{
    refresh_.stop();
    QDialog::closeEvent(event);
}

}  // namespace velmar
