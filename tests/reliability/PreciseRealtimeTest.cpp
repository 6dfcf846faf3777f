// Precise mode on the audio thread: moving directions, height layouts, changes of mode and
// spheres handed over from another thread must neither allocate, free nor lock there.
#include "RealtimeGuard.h"

#include "BinauralRenderer.h"
#include "HrirPipeline.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
using namespace vendrasolith;

TEST (RealtimeSafety, PreciseModeWhileDirectionsMoveNeitherAllocatesNorLocks)
{
    for (const auto backend : { FftBackend::fftw, FftBackend::kiss })
    {
        if (! isFftBackendAvailable (backend))
            continue;
        SCOPED_TRACE (fftBackendName (backend));

        auto renderer = std::make_unique<BinauralRenderer> (backend);
        renderer->setPanGain (4.0f);
        renderer->setPrecise (true);
        // Made before the audio starts: the embedded sphere and one for another session rate.
        const auto embedded = SphereFilters::embedded (renderer->fftBackend());
        const auto at48 = std::make_shared<SphereFilters> (hrtf::sphereForRate (SphereSet::embedded(), 48000.0), renderer->fftBackend());

        constexpr int maxBlock = 20000;
        std::vector<std::vector<float>> audio (kMaxInputChannels, std::vector<float> (maxBlock));
        std::array<float*, kMaxInputChannels> channels {};
        for (size_t c = 0; c < audio.size(); ++c)
            channels[c] = audio[c].data();
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

        // Another thread keeps handing spheres over while the audio runs, as the rate option does.
        std::atomic<bool> running { true };
        std::thread handing ([&]
        {
            for (int i = 0; running.load(); ++i)
            {
                renderer->queueSphere (i % 2 == 0 ? at48 : embedded);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

        rtguard::Guard guard;
        int step = 0;
        for (int blockSize : { 1, 64, 767, 768, 769, 512, 8192, 20000, 97 })
        {
            for (int repeat = 0; repeat < 6; ++repeat, ++step)
            {
                renderer->setInputConfiguration (step % 3 == 0 ? 11 : step % 3 == 1 ? 10 : 5);
                renderer->setPrecise (step % 5 != 4); // 5.1 and 7.1 now and then back to the ring
                renderer->setAngle (dist (rng) + 0.5f);
                renderer->setWidth (dist (rng) + 0.5f);
                for (size_t c = 0; c < audio.size(); ++c)
                    for (int k = 0; k < blockSize; ++k)
                        audio[c][(size_t) k] = (c + (size_t) step) % 4 == 0 ? 0.0f : dist (rng);
                renderer->render (channels.data(), channels.data(), kMaxInputChannels, blockSize);
            }
        }
        const auto counts = guard.counts();
        running.store (false);
        handing.join();
        EXPECT_EQ (counts.total(), 0) << "new " << counts.operatorNew << ", delete " << counts.operatorDelete << ", malloc "
                                      << counts.mallocs << ", free " << counts.frees << ", locks " << counts.locks;
    }
}
} // namespace
