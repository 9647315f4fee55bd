/*
 * Reads the camera list afresh from Qt Multimedia on each call and forwards Qt's change signal to
 * the one stored callback.
 */
#include "platform/cameras/VideoInputs.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QObject>

namespace sx {

VideoInputs::~VideoInputs() = default;

namespace {

class SystemVideoInputs final : public VideoInputs {
public:
    SystemVideoInputs() {
        // devices_ is both sender and context, so the connection ends with this object and needs
        // no disconnect of its own.
        QObject::connect(&devices_, &QMediaDevices::videoInputsChanged, &devices_, [this] {
            if (onChange_) onChange_();
        });
    }

    std::vector<VideoInput> inputs() const override {
        std::vector<VideoInput> list;
        for (const QCameraDevice& camera : QMediaDevices::videoInputs())
            list.push_back({camera.id().toStdString(), camera.description().toStdString()});
        return list;
    }

    void setOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

private:
    QMediaDevices devices_;
    std::function<void()> onChange_;
};

}  // namespace

std::unique_ptr<VideoInputs> makeSystemVideoInputs() {
    return std::make_unique<SystemVideoInputs>();
}

}  // namespace sx
