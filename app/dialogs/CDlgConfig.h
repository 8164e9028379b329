#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileSystemWatcher>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/DeviceLister.h"
#include "frontend/CAppConfigData.h"

namespace velmar {

// The Configure dialog: output device, MP3 gapless with its threshold, the
// DSD transport and the audio-data handling. Works on its own copy of the
// configuration; after OK, Config() holds the choices. The device list is
// refilled once a second and when the sound devices change; only devices
// that answer the probe are listed. User-interface thread.
class CDlgConfig : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;
    static constexpr int kThresholdMin = -192;
    static constexpr int kThresholdMax = 0;

    CDlgConfig(QWidget* parent, const CAppConfigData& config,
               std::shared_ptr<IDeviceLister> devices = MakeToolkitDeviceLister());

    const CAppConfigData& Config() const { return config_; }

    // Refills the device list (forced on opening; otherwise only on change).
    void FillDeviceList(bool force);

    QComboBox* DeviceCombo() const { return combo_; }
    QSpinBox* Threshold() const { return threshold_; }
    QRadioButton* DsdOverPcm() const { return dop_; }
    QRadioButton* DsdNative() const { return native_; }
    QRadioButton* DsdToPcm() const { return toPcm_; }
    QRadioButton* RamNormal() const { return normal_; }
    QRadioButton* RamExpand() const { return expand_; }
    QCheckBox* Gapless() const { return gapless_; }
    QAbstractButton* OkButton() const;

public slots:
    void accept() override;
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateTransportButtons(const std::u16string& name);
    void CheckDecodeMode(int mode);
    static void CheckOnly(QButtonGroup* group, QAbstractButton* button);

    CAppConfigData config_;
    std::shared_ptr<IDeviceLister> devices_;
    std::u16string selected_;
    std::int32_t decodeMode_ = 0;
    std::vector<DeviceChoice> enumerated_;
    std::vector<std::u16string> shown_;
    QComboBox* combo_;
    QSpinBox* threshold_;
    QRadioButton* dop_;
    QRadioButton* native_;
    QRadioButton* toPcm_;
    QRadioButton* normal_;
    QRadioButton* expand_;
    QCheckBox* gapless_;
    QButtonGroup* decodeGroup_;
    QButtonGroup* ramGroup_;
    QDialogButtonBox* buttons_;
    QTimer refresh_;
    QFileSystemWatcher soundDevices_;
};

}  // namespace velmar
