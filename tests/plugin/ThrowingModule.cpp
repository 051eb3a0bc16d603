// The seams of the exception-test build of the module: its own profile
// calls, in place of the build's, and a beat observer, both throwing C++
// exceptions that nothing in the module knows. One extra export opens a
// stream with that observer attached.
#include <memory>
#include <stdexcept>

#include "cadenz/cadenz.h"
#include "dsp/CadenzEffect.h"
#include "plugin/OpenStream.h"
#include "presets/ProfileAccess.h"

namespace {

// Of no standard type, so that only a catch-all can stop it.
struct SProfileFault {
    int code;
};

class CThrowingProfile : public CProfileAccess {
public:
    uint32_t ReadInteger(const WideString&, int32_t) override { throw SProfileFault{1}; }
    WideString ReadText(const WideString&, const WideString&, size_t) override
    {
        throw SProfileFault{2};
    }
    bool ReadStruct(const WideString&, uint8_t*, uint32_t) override { throw SProfileFault{3}; }
    void WriteText(const WideString&, const WideString&) override { throw SProfileFault{4}; }
    void WriteStruct(const WideString&, const uint8_t*, uint32_t) override
    {
        throw SProfileFault{5};
    }
    bool Flush() override { throw SProfileFault{6}; }
};

class CThrowingObserver : public CBeatObserver {
public:
    void OnBeat(double, double) override { throw std::logic_error("a beat observer fault"); }
};

}  // namespace

std::unique_ptr<CProfileAccess> OpenProfileAccess(const WideString&, const WideString&, bool)
{
    return std::make_unique<CThrowingProfile>();
}

// OpenStream's code path with the throwing observer attached. The observer
// holds no state, so one serves every stream.
extern "C" CADENZ_EXPORT int32_t CADENZ_CALL OpenStreamThrowingOnBeat(
    CadenzSettings* settings, const CadenzStreamInfo* format)
{
    static CThrowingObserver observer;
    return static_cast<int32_t>(OpenStreamOn(*settings, *format, &observer));
}
