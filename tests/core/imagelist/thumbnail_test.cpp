#include "core/imagelist/thumbnail.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/batch/test_files.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/common/parallel.h"
#include "core/imagelist/image_list.h"

namespace mirovane {
namespace {

using testing::TempFolder;

// The picture fits 40 x 40 keeping the aspect ratio, small images enlarged.
TEST(Thumbnail, FitsTheBoxKeepingTheAspectRatio) {
    TempFolder tmp;
    struct Case {
        const char* name;
        int width, height, thumbWidth, thumbHeight;
    };
    const Case cases[] = {
        {"small.png", 20, 10, 40, 20},
        {"tall.bmp", 30, 120, 10, 40},
        {"big.jpg", 400, 300, 40, 30},
    };
    for (const Case& c : cases) {
        testing::WriteImage(tmp.Path(c.name), c.width, c.height);
        const std::optional<Raster> thumb = MakeThumbnail(tmp.Path(c.name));
        ASSERT_TRUE(thumb) << c.name;
        EXPECT_EQ(thumb->Width(), c.thumbWidth) << c.name;
        EXPECT_EQ(thumb->Height(), c.thumbHeight) << c.name;
    }
}

TEST(Thumbnail, MissingOrUnreadableFileHasNoPicture) {
    TempFolder tmp;
    testing::WriteBytes(tmp.Path("broken.jpg"), "not a picture");
    EXPECT_FALSE(MakeThumbnail(tmp.Path("broken.jpg")));
    EXPECT_FALSE(MakeThumbnail(tmp.Path("missing.png")));
    EXPECT_FALSE(MakeThumbnail(tmp.Dir()));
}

// Files of different shapes, so that each row's picture tells which file it
// came from; every fourth one is not a picture.
struct Folder {
    TempFolder tmp;
    std::vector<std::string> paths;
    explicit Folder(int count) {
        for (int i = 0; i < count; ++i) {
            paths.push_back(tmp.Path(std::to_string(i) + ".jpg"));
            if (i % 4 == 3)
                testing::WriteBytes(paths.back(), "not a picture");
            else
                testing::WriteImage(paths.back(), 400, 40 + 20 * i);
        }
    }
};

bool SamePicture(const Raster& a, const Raster& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.RowBytes() != b.RowBytes()) return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.Row(y), b.Row(y), a.RowBytes()) != 0) return false;
    return true;
}

// The grid's fill: the pictures, made on several threads at once, go to the
// rows by id while a row above them has gone; each row gets its own file's
// picture, a bad file leaves only its own row without one, and the first
// rows are taken first.
TEST(Thumbnails, EachPictureGoesToItsRowByIdFromSeveralThreads) {
    const Folder folder(12);
    ImageList list;
    list.Append(testing::SingleFileRow(folder.paths[0]));
    std::vector<RowId> ids;
    for (const std::string& path : folder.paths) ids.push_back(list.Row(list.Append(testing::SingleFileRow(path))).id);
    list.SetSelected(0, true);
    ASSERT_TRUE(list.DeleteCommand());

    std::mutex mutex;
    std::condition_variable secondThread;
    std::set<std::thread::id> threads;
    std::vector<size_t> order;
    MakeThumbnails(folder.paths, [&](size_t i, std::optional<Raster> picture) {
        list.SetThumbOf(ids[i], picture ? std::make_shared<const Raster>(std::move(*picture)) : nullptr);
        std::unique_lock lock(mutex);
        threads.insert(std::this_thread::get_id());
        order.push_back(i);
        secondThread.notify_all();
        // The first picture waits for one from another thread: a fill on a
        // single thread fails here instead of passing unnoticed.
        if (order.size() == 1 && WorkerCount() > 1) {
            secondThread.wait_for(lock, std::chrono::seconds(10), [&] { return threads.size() > 1; });
        }
    });

    EXPECT_EQ(threads.size() > 1, WorkerCount() > 1);
    ASSERT_EQ(order.size(), folder.paths.size());
    if (WorkerCount() > 1) {
        EXPECT_EQ(std::set<size_t>(order.begin(), order.begin() + 2), (std::set<size_t>{0, 1}));
    }
    ASSERT_EQ(list.Count(), static_cast<int>(folder.paths.size()));
    for (size_t i = 0; i < folder.paths.size(); ++i) {
        const std::optional<Raster> expected = MakeThumbnail(folder.paths[i]);
        const std::shared_ptr<const Raster> shown = list.Thumb(list.RowOf(ids[i]));
        ASSERT_EQ(shown != nullptr, expected.has_value()) << folder.paths[i];
        if (expected) {
            EXPECT_TRUE(SamePicture(*shown, *expected)) << folder.paths[i];
        }
    }
}

// A stop reaches the threads making pictures: each sees the caller's stop
// token, none starts another file after it, and the call ends as stopped.
TEST(Thumbnails, StopEndsTheFillOnEveryThread) {
    const Folder folder(24);
    std::stop_source stop;
    const StopScope scope(stop.get_token());
    std::mutex mutex;
    std::condition_variable delivered;
    std::set<std::thread::id> threads;
    size_t made = 0;
    bool sawTheToken = true;
    EXPECT_THROW(MakeThumbnails(folder.paths,
                                [&](size_t, std::optional<Raster>) {
                                    std::unique_lock lock(mutex);
                                    ++made;
                                    threads.insert(std::this_thread::get_id());
                                    sawTheToken = sawTheToken && CurrentStopToken() == stop.get_token();
                                    delivered.notify_all();
                                    // Stops once every thread has made a picture.
                                    delivered.wait_for(lock, std::chrono::seconds(10), [&] {
                                        return threads.size() >= static_cast<size_t>(std::min(WorkerCount(), 2));
                                    });
                                    stop.request_stop();
                                }),
                 CancelledError);
    EXPECT_TRUE(sawTheToken);
    EXPECT_LE(made, static_cast<size_t>(WorkerCount()));  // at most the one each thread had in hand
}

TEST(Thumbnails, NoPathsNoCalls) {
    MakeThumbnails({}, [](size_t, std::optional<Raster>) { FAIL(); });
}

}  // namespace
}  // namespace mirovane
