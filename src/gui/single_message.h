// A channel that carries one message from a worker thread to the UI thread.
//
// The worker owns the Sender and sends at most once; the UI thread polls the Receiver once per
// frame without blocking. A Sender destroyed without sending closes the channel, so a worker that
// ends early (or throws) is seen as gone rather than waited for. Dropping the Receiver is how the
// window stops listening: the worker's message then goes nowhere.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace palmshore {

namespace detail {
template <typename T>
struct MessageSlot {
    std::mutex mutex;
    std::optional<T> message;
    bool closed = false;
};
}  // namespace detail

template <typename T>
class Sender {
public:
    explicit Sender(std::shared_ptr<detail::MessageSlot<T>> slot) : slot_(std::move(slot)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { close(); }

    void send(T message) {
        if (!slot_) return;
        std::lock_guard lock(slot_->mutex);
        if (!slot_->closed) slot_->message = std::move(message);
        slot_->closed = true;
    }

private:
    void close() {
        if (!slot_) return;
        std::lock_guard lock(slot_->mutex);
        slot_->closed = true;
    }
    std::shared_ptr<detail::MessageSlot<T>> slot_;
};

enum class Poll { Pending, Arrived, Closed };

template <typename T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::MessageSlot<T>> slot) : slot_(std::move(slot)) {}

    // Arrived puts the message in `out`; Closed means the sender is gone without a message.
    Poll try_receive(std::optional<T>& out) {
        std::lock_guard lock(slot_->mutex);
        if (slot_->message) {
            out = std::move(slot_->message);
            slot_->message.reset();
            return Poll::Arrived;
        }
        return slot_->closed ? Poll::Closed : Poll::Pending;
    }

private:
    std::shared_ptr<detail::MessageSlot<T>> slot_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> single_message_channel() {
    auto slot = std::make_shared<detail::MessageSlot<T>>();
    return {Sender<T>(slot), Receiver<T>(slot)};
}

}  // namespace palmshore
