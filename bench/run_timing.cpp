// Timings of a real run, printed rather than asserted: ten short 1080p clips
// converted to MP4. bench/run_control.sh builds and runs it.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "engine/dispatch/convert_item.hpp"
#include "engine/probe/test_media.hpp"
#include "engine/test_folder.hpp"
#include "workspace/test_workspace.hpp"

namespace corvelo {
namespace {

using Clock = std::chrono::steady_clock;

// The clip is made once and its bytes reused under ten names. Timing hooks into the session
// through the options: the convert callback wraps convertItem and records when each call began and
// ended. The only assertion is that the clip was made.
TEST(RunTiming, TenShort1080pClips) {
  test::TestFolder folder;
  const Bytes clip = makeMedia(folder, "clip.mp4",
                               "-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=1 -f lavfi -i "
                               "sine=duration=1 -c:v libx264 -preset ultrafast -c:a aac -shortest");
  ASSERT_FALSE(clip.empty());

  // Guards the appends to spans inside the convert callback. Reading spans further down takes no
  // lock, as it happens after the export has reported that it is done.
  std::mutex mutex;
  std::vector<std::pair<Clock::time_point, Clock::time_point>> spans;
  WorkspaceOptions options;
  options.snapshotInterval = std::chrono::milliseconds(33);  // as in the program
  options.convert = [&](const ConversionSource& source, const OutputSettings& settings,
                        const ProgressCallback& progress, const CancelToken& signal) {
    const auto start = Clock::now();
    ConversionResult result = convertItem(source, settings, progress, signal);
    std::lock_guard lock(mutex);
    spans.emplace_back(start, Clock::now());
    return result;
  };
  test::FakeHost host;
  Core core;
  auto session = std::make_unique<WorkspaceSession>(core, host, options);
  // Posts a task to the core and blocks until the task calls done. Capturing by reference works
  // because the wait outlasts the task. A task must call done exactly once: without it the wait
  // never ends, and a second call would throw from the promise.
  auto onCore = [&](auto task) {
    std::promise<void> done;
    core.post([&] { task([&done] { done.set_value(); }); });
    done.get_future().wait();
  };

  std::vector<MediaFile> files;
  for (int i = 0; i < 10; ++i) files.push_back(test::fileOf("clip" + std::to_string(i) + ".mp4", clip, "video/mp4"));
  onCore([&](auto done) { session->addFiles(files, std::nullopt, "user", [done](AddedFiles) { done(); }); });
  onCore([&](auto done) {
    SettingsChange change;
    change.format = OutputFormat::mp4;
    std::vector<std::string> ids;
    for (const SourceItem& item : session->state().items) ids.push_back(item.id);
    session->changeItemSettings(change, ids);
    done();
  });
  // The host's list already holds what adding and changing items published, so its length here
  // marks where the run's own snapshots start.
  std::size_t publishedBefore = 0;
  {
    std::lock_guard lock(host.mutex);
    publishedBefore = host.published.size();
  }
  const auto runStart = Clock::now();
  onCore([&](auto done) { session->exportItems(std::nullopt, done); });
  const double runSeconds = std::chrono::duration<double>(Clock::now() - runStart).count();

  std::size_t snapshots = 0;
  std::size_t progressSnapshots = 0;
  {
    std::lock_guard lock(host.mutex);
    snapshots = host.published.size() - publishedBefore;
    for (std::size_t i = publishedBefore; i < host.published.size(); ++i) {
      for (const auto& item : host.published[i]["items"]) {
        const double p = item["progress"];
        if (item["status"] == "Exporting" && p > 0 && p < 1) {
          ++progressSnapshots;
          // One moving item is enough, so a snapshot with three items at 0.4 still counts once.
          break;
        }
      }
    }
  }
  double worstGap = 0;
  double totalGap = 0;
  for (std::size_t i = 1; i < spans.size(); ++i) {
    // Start of one conversion minus end of the one before, in milliseconds: an end at 1200 and a
    // start at 1203 give 3. Ten spans have nine gaps, hence the divisor below.
    const double gap = std::chrono::duration<double, std::milli>(spans[i].first - spans[i - 1].second).count();
    worstGap = std::max(worstGap, gap);
    totalGap += gap;
  }
  const Workspace state = session->state();
  std::printf("run: %zu items in %.2f s (%s)\n", spans.size(), runSeconds, state.message.c_str());
  std::printf("gap between items: mean %.2f ms, worst %.2f ms\n", totalGap / (spans.size() - 1), worstGap);
  std::printf("snapshots: %zu in the run = %.1f/s; %zu showing progress between 0 and 1\n", snapshots,
              snapshots / runSeconds, progressSnapshots);
  // The session is destroyed in a core task, while the core and host it was built with still
  // exist.
  onCore([&](auto done) {
    session.reset();
    done();
  });
}

}  // namespace
}  // namespace corvelo
