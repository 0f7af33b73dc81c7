// The source that reads a volume's records ahead on a second thread.
#include "codecs/blowunit.h"
#include "codecs/lzss32.h"
#include "platform/thread.h"
#include "record_source.h"

namespace telbrix {

namespace {

// Reads the volume's records ahead on a second thread into a ring of slots
// and decodes blocks on both threads. The second thread reads records while
// the ring has room and otherwise decodes the newest record still to be
// decoded; the calling thread decodes the record it needs next when that is
// not done yet, and reads it itself when the ring is empty and the other
// thread is not reading. So the two rarely wait for each other, and the
// calling thread never waits long for a second thread that gets no
// processor: it then does the work alone, as without one.
class TDecodeAheadSource : public TRecordSource {
  public:
    TDecodeAheadSource(TRecordVolume& volume, const TFrameSettings& settings,
                       const TBlowFish* cipher)
        : volume_(volume), settings_(settings),
          data_(new std::uint8_t[SlotCount * BlockBufferSize]()),
          mainWork_(new std::uint8_t[BlockBufferSize]()),
          helperWork_(new std::uint8_t[BlockBufferSize]()) {
        for (std::size_t i = 0; i < SlotCount; ++i) {
            slots_[i].record.Data = data_.get() + i * BlockBufferSize;
        }
        if (cipher != nullptr) {
            // Each thread deciphers with tables of its own.
            mainCipher_ = MakeBlockCipher(cipher->KeyText(), nullptr, nullptr);
            helperCipher_ = MakeBlockCipher(cipher->KeyText(), nullptr, nullptr);
        }
        started_ = helper_.Start([this] { HelperLoop(); });
    }
    ~TDecodeAheadSource() override {
        {
            std::lock_guard<platform::TMutex> lock(mutex_);
            stop_ = true;
        }
        helperWake_.notify_one();
        helper_.Join();
    }
    TDecodeAheadSource(const TDecodeAheadSource&) = delete;
    TDecodeAheadSource& operator=(const TDecodeAheadSource&) = delete;

    // Whether the second thread runs; without it the source is not used.
    bool Started() const { return started_; }

    TFramedRecord& Next() override {
        std::unique_lock<platform::TMutex> lock(mutex_);
        for (;;) {
            if (tail_ != head_) return slots_[head_ % SlotCount].record;
            if (framingDone_) {
                // Cannot happen: the handler leaves the volume at the record
                // that ended the reading. Answer the volume's end all the same.
                end_.End = true;
                return end_;
            }
            if (!framing_) {
                FrameNext(lock);
                continue;
            }
            WaitAsMain(lock);
        }
    }

    void Decode(TFramedRecord& record) override {
        Slot& slot = slots_[head_ % SlotCount];
        if (&record != &slot.record) return;
        std::unique_lock<platform::TMutex> lock(mutex_);
        for (;;) {
            if (slot.state == State::Ready) return;
            if (slot.state == State::Waiting) {
                slot.state = State::Decoding;
                lock.unlock();
                DecodeFramed(slot.record, mainCipher_.get(), mainWork_.get(), mainWorkArea_);
                lock.lock();
                slot.state = State::Ready;
                return;
            }
            // The other thread decodes it.
            WaitAsMain(lock);
        }
    }

    void Release() override {
        bool wake = false;
        {
            std::lock_guard<platform::TMutex> lock(mutex_);
            if (tail_ == head_) return;
            slots_[head_ % SlotCount].state = State::Free;
            ++head_;
            // The second thread sleeps while the ring is full; it is woken
            // once half of it is free, not for every slot.
            wake = helperWaiting_ && SlotCount - (tail_ - head_) >= SlotCount / 2;
        }
        if (wake) helperWake_.notify_one();
    }

  private:
    // Enough slots that neither thread waits for the other in the steady
    // state; small beside the rest of the run's memory.
    static constexpr std::size_t SlotCount = 16;
    enum class State { Free, Waiting, Decoding, Ready };
    struct Slot {
        State state = State::Free;
        TFramedRecord record;
    };

    // Reads the record at the tail into its slot, with the mutex released
    // meanwhile (the reading is the holder's of framing_).
    void FrameNext(std::unique_lock<platform::TMutex>& lock) {
        framing_ = true;
        Slot& slot = slots_[tail_ % SlotCount];
        lock.unlock();
        const bool more = FrameRecord(volume_, slot.record, settings_);
        lock.lock();
        framing_ = false;
        slot.state = slot.record.ToDecode ? State::Waiting : State::Ready;
        ++tail_;
        if (!more) framingDone_ = true;
    }

    void WaitAsMain(std::unique_lock<platform::TMutex>& lock) {
        mainWaiting_ = true;
        mainWake_.wait(lock);
        mainWaiting_ = false;
    }

    void WakeMain() {
        if (mainWaiting_) mainWake_.notify_one();
    }

    // The newest slot read and waiting to be decoded (the calling thread
    // works from the oldest), marked as taken; null when there is none.
    Slot* ClaimNewest() {
        for (std::uint64_t n = tail_; n != head_; --n) {
            Slot& slot = slots_[(n - 1) % SlotCount];
            if (slot.state == State::Waiting) {
                slot.state = State::Decoding;
                return &slot;
            }
        }
        return nullptr;
    }

    void HelperLoop() {
        // The block decoder's intermediate buffer of this thread.
        ExpandWorkArea workArea;
        std::unique_lock<platform::TMutex> lock(mutex_);
        while (!stop_) {
            if (!framing_ && !framingDone_ && tail_ - head_ < SlotCount) {
                FrameNext(lock);
                WakeMain();
                continue;
            }
            if (Slot* job = ClaimNewest()) {
                lock.unlock();
                DecodeFramed(job->record, helperCipher_.get(), helperWork_.get(), workArea);
                lock.lock();
                job->state = State::Ready;
                WakeMain();
                continue;
            }
            if (framingDone_) break;
            helperWaiting_ = true;
            helperWake_.wait(lock);
            helperWaiting_ = false;
        }
    }

    TRecordVolume& volume_;
    TFrameSettings settings_;
    std::unique_ptr<std::uint8_t[]> data_;
    std::unique_ptr<std::uint8_t[]> mainWork_;
    std::unique_ptr<std::uint8_t[]> helperWork_;
    std::unique_ptr<TBlowFish> mainCipher_;
    std::unique_ptr<TBlowFish> helperCipher_;
    // The decoder's intermediate buffer of the calling thread.
    ExpandWorkArea mainWorkArea_;
    Slot slots_[SlotCount];
    TFramedRecord end_;

    platform::TMutex mutex_;
    platform::TConditionVariable mainWake_;   // a slot was read or decoded
    platform::TConditionVariable helperWake_; // slots were freed, or stop
    std::uint64_t head_ = 0;                  // next record for the handler
    std::uint64_t tail_ = 0;                  // next record to read
    bool framing_ = false;                    // a thread reads the record at the tail
    bool framingDone_ = false;                // the record that ends the volume is read
    bool mainWaiting_ = false;
    bool helperWaiting_ = false;
    bool stop_ = false;
    bool started_ = false;
    platform::TThread helper_; // started once everything above exists
};

} // namespace

std::unique_ptr<TRecordSource>
StartDecodeAhead(TRecordVolume& volume, const TFrameSettings& settings, const TBlowFish* cipher) {
    auto source = std::make_unique<TDecodeAheadSource>(volume, settings, cipher);
    if (!source->Started()) return nullptr;
    return source;
}

} // namespace telbrix
