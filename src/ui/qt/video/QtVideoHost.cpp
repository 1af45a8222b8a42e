/*
 * Puts the video device's output on Qt. Frames are deep-copied into a hidden widget that shows
 * itself on the next frame and follows its parent's size. Sound waits in a byte queue that a 10 ms
 * timer and each write push into a QAudioSink. Tick timers are kept by id in a map. Surfaces and
 * sinks belong to the caller; the host deletes any timer it still holds when destroyed.
 */
#include "ui/qt/video/QtVideoHost.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QEvent>
#include <QImage>
#include <QMediaDevices>
#include <QPainter>
#include <QWidget>
#include <deque>

namespace korvalen::ui {
namespace {

// Paints the latest frame scaled to fit, centred on black; covers its parent whole.
class VideoWidget : public QWidget {
public:
    explicit VideoWidget(QWidget* parent) : QWidget(parent) {
        setObjectName("videoSurface");
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Clicks go through to the window the video plays in, as they would to the picture.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // With a parent it covers the parent and follows its resizes through the event filter;
        // without one it is a top-level 320x240 window of its own.
        if (parent) {
            setGeometry(parent->rect());
            parent->installEventFilter(this);
        } else {
            setWindowTitle(QStringLiteral("Korvalen"));
            resize(320, 240);
        }
    }

    void setFrame(QImage image) {
        image_ = std::move(image);
        // The widget starts hidden, and hide() hides it again; the next frame then refits it to
        // the parent and raises it above the parent's other children.
        if (isHidden()) {
            if (parentWidget()) setGeometry(parentWidget()->rect());
            show();
            raise();
        }
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // Returning false lets the parent handle its own resize as usual.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (image_.isNull()) return;
        // Example: a 320x240 frame in a 640x400 widget scales to 533x400 and is drawn from x 53,
        // leaving black bars at both sides.
        QSize size = image_.size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image_);
    }

private:
    QImage image_;
};

class WidgetSurface : public platform::VideoSurface {
public:
    explicit WidgetSurface(VideoWidget* widget) : widget_(widget) {}
    // If the parent window deleted the widget first, the QPointer is null and this delete does
    // nothing.
    ~WidgetSurface() override { delete widget_.data(); }

    void showFrame(const platform::RgbFrame& frame) override {
        if (!widget_ || !frame.pixels) return;
        // A deep copy: the decoder reuses its buffer for the next frame.
        widget_->setFrame(QImage(frame.pixels, frame.width, frame.height, frame.stride, QImage::Format_RGB888).copy());
    }
    void hide() override {
        if (widget_) widget_->hide();
    }

private:
    QPointer<VideoWidget> widget_;
};

// Push-mode output: samples wait in a queue until the device has room for them.
class QtAudioSink : public platform::AudioSink {
public:
    QtAudioSink(const QAudioDevice& device, const QAudioFormat& format) : sink_(device, format) {
        // bytesForDuration takes microseconds: the device buffer holds a quarter second of sound.
        sink_.setBufferSize(format.bytesForDuration(250000));
        output_ = sink_.start();
        pump_.setInterval(10);
        // Drains the queue between writes, as the device frees room while it plays.
        QObject::connect(&pump_, &QTimer::timeout, [this] { flush(); });
        pump_.start();
    }
    ~QtAudioSink() override {
        pump_.stop();
        sink_.stop();
    }

    void write(const std::int16_t* samples, std::size_t count) override {
        const auto* bytes = reinterpret_cast<const char*>(samples);
        // count is in samples, so 1024 samples queue 2048 bytes.
        pending_.insert(pending_.end(), bytes, bytes + count * sizeof(std::int16_t));
        flush();
    }
    void pause() override { sink_.suspend(); }
    void resume() override {
        // Only a suspended sink is resumed, so resume without an earlier pause does nothing.
        if (sink_.state() == QAudio::SuspendedState) sink_.resume();
    }
    void clear() override {
        pending_.clear();
        // reset drops what the device already holds; start gives a new device to push into.
        sink_.reset();
        output_ = sink_.start();
    }

private:
    void flush() {
        if (!output_ || pending_.empty() || sink_.state() == QAudio::SuspendedState) return;
        // Writes at most what the device has free: 3000 bytes pending with 2048 free sends 2048
        // and keeps 952 for a later flush.
        const qsizetype room = std::min<qsizetype>(sink_.bytesFree(), static_cast<qsizetype>(pending_.size()));
        if (room <= 0) return;
        QByteArray chunk(room, Qt::Uninitialized);
        std::copy(pending_.begin(), pending_.begin() + room, chunk.data());
        const qint64 written = output_->write(chunk);
        // Only the bytes the device took are dropped, so a short write leaves the rest queued in
        // order.
        if (written > 0) pending_.erase(pending_.begin(), pending_.begin() + written);
    }

    QAudioSink sink_;
    QIODevice* output_ = nullptr;
    QTimer pump_;
    std::deque<char> pending_;
};

}  // namespace

QtVideoHost::QtVideoHost() = default;

QtVideoHost::~QtVideoHost() {
    // QPointer skips timers already deleted.
    for (auto& [id, timer] : timers_) delete timer.data();
}

std::unique_ptr<platform::VideoSurface> QtVideoHost::createSurface(platform::HWND parent) {
    QWidget* parentWidget = nullptr;
    // Handle 0 gives a top-level surface; a non-zero handle with no matching widget gives no
    // surface at all.
    if (parent != 0) {
        parentWidget = QWidget::find(static_cast<WId>(parent));
        if (!parentWidget) return nullptr;
    }
    auto* widget = new VideoWidget(parentWidget);
    widget->hide();
    return std::make_unique<WidgetSurface>(widget);
}

int QtVideoHost::startTimer(int intervalMs, std::function<void()> tick) {
    auto* timer = new QTimer();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, std::move(tick));
    timer->start();
    // Ids grow by one per timer from 1, so an id already stopped finds nothing in the map.
    timers_[++lastTimer_] = timer;
    return lastTimer_;
}

void QtVideoHost::stopTimer(int id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    if (QTimer* timer = it->second.data()) {
        timer->stop();
        // The device stops its timer from inside the timer's own tick.
        timer->deleteLater();
    }
    timers_.erase(it);
}

std::unique_ptr<platform::AudioSink> QtVideoHost::createAudioSink(int sampleRate, int channels) {
    // No sink when there is no output device or it cannot take 16-bit samples at the asked rate
    // and channel count.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) return nullptr;
    return std::make_unique<QtAudioSink>(device, format);
}

}  // namespace korvalen::ui
