// SPDX-License-Identifier: Zlib
// The scene with its GL calls recorded: start-up, the ground, sprites, the
// view test, the camera and the frame update on a scripted back end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Textures.h"
#include "fake_backend.h"
#include "gl_recorder.h"
#include "leftovers.h"
#include "scene.h"

namespace fs = std::filesystem;

namespace {

typedef std::vector<std::string> TCalls;

const float NaN = std::numeric_limits<float>::quiet_NaN();

void ResetScene() {
    GfxDir.clear();
    BodyTexture = HeadTexture = 0;
    GroundTextures[0] = GroundTextures[1] = 0;
    std::memset(Map, 0, sizeof Map);
    PlayerPos = PlayerSize = Camera = MakeVector(0, 0);
    BodyAngle = HeadAngle = 0;
    ResetRandom();
}

class Scene : public ::testing::Test {
  protected:
    void SetUp() override {
        // As RunApp does first: the scene's arithmetic is exact only in
        // extended precision, which a runtime need not start in.
        SetExtendedPrecision();
        ResetFake();
        InstallGLRecorder();
        ResetScene();
    }
};

// The fifteen calls of one DrawSprite, as recorded.
TCalls SpriteCalls(const char* X, const char* Y, const char* Angle, const char* HX, const char* HY) {
    auto F = [](const char* Fmt, const char* A, const char* B) {
        char Buf[128];
        std::snprintf(Buf, sizeof Buf, Fmt, A, B);
        return std::string(Buf);
    };
    const std::string NX = std::string("-") + HX, NY = std::string("-") + HY;
    return {"glPushMatrix()",
            F("glTranslatef(%s, %s, 0)", X, Y),
            std::string("glRotatef(") + Angle + ", 0, 0, 1)",
            "glBegin(GL_QUADS)",
            "glTexCoord2f(0, 1)",
            F("glVertex2f(%s, %s)", NX.c_str(), NY.c_str()),
            "glTexCoord2f(1, 1)",
            F("glVertex2f(%s, %s)", HX, NY.c_str()),
            "glTexCoord2f(1, 0)",
            F("glVertex2f(%s, %s)", HX, HY),
            "glTexCoord2f(0, 0)",
            F("glVertex2f(%s, %s)", NX.c_str(), HY),
            "glEnd()",
            "glColor3f(1, 1, 1)",
            "glPopMatrix()"};
}

// ------------------------------------------------------------ sprites

TEST_F(Scene, DrawSpriteIssuesRotationCornersTexCoordsAndColourResetInOrder) {
    DrawSprite(MakeVector(10, 20), MakeVector(32, 32), 0);
    EXPECT_EQ(GLRec.Calls, SpriteCalls("10", "20", "0", "16", "16"));

    GLRec.Calls.clear();
    DrawSprite(MakeVector(-3.5f, 7), MakeVector(10, 6), 33.25f);
    EXPECT_EQ(GLRec.Calls, SpriteCalls("-3.5", "7", "33.25", "5", "3"));
}

// ------------------------------------------------------------ view test

TEST_F(Scene, RectInViewCountsTouchingTheEdgeAsInView) {
    const struct {
        TVector Cam, Lo, Hi;
        bool In;
    } Cases[] = {
        // Degenerate rectangles on each edge and corner of the view.
        {{0, 0}, {0, 0}, {0, 0}, true},
        {{0, 0}, {640, 0}, {640, 0}, true},
        {{0, 0}, {0, 480}, {0, 480}, true},
        {{0, 0}, {640, 480}, {640, 480}, true},
        {{10, 20}, {650, 500}, {650, 500}, true},
        // Just outside, in each of the four tests.
        {{0, 0}, {-1, 0}, {-0.5f, 0}, false},
        {{0, 0}, {640.5f, 0}, {700, 0}, false},
        {{0, 0}, {0, -1}, {0, -0.5f}, false},
        {{0, 0}, {0, 480.5f}, {0, 500}, false},
        // A rectangle larger than the view around it.
        {{100, 100}, {-1000, -1000}, {1000, 1000}, true},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(RectInView(C.Cam, C.Lo, C.Hi), C.In)
            << "Cam (" << C.Cam.X << ", " << C.Cam.Y << ") Lo (" << C.Lo.X << ", " << C.Lo.Y << ")";
}

TEST_F(Scene, ViewEdgesAreSummedWithoutRoundingToFloat) {
    // 2^24 + 3 is not a float; rounded it would be 2^24 + 4, and a
    // rectangle starting there would count as touching the view.
    ScreenWidth = 3;
    ScreenHeight = 3;
    const TVector Cam = MakeVector(16777216, 16777216);
    EXPECT_FALSE(RectInView(Cam, MakeVector(16777220, 16777216), MakeVector(16777220, 16777216)));
    EXPECT_FALSE(RectInView(Cam, MakeVector(16777216, 16777220), MakeVector(16777216, 16777220)));
    EXPECT_TRUE(RectInView(Cam, MakeVector(16777218, 16777218), MakeVector(16777218, 16777218)));
}

TEST_F(Scene, PointInViewIsStrictlyInside) {
    const struct {
        TVector Cam, P;
        bool In;
    } Cases[] = {
        {{0, 0}, {320, 240}, true},   {{0, 0}, {0.5f, 479.5f}, true}, {{0, 0}, {0, 240}, false},
        {{0, 0}, {640, 240}, false},  {{0, 0}, {320, 0}, false},      {{0, 0}, {320, 480}, false},
        {{100, 50}, {739, 529}, true}, {{100, 50}, {99, 100}, false}, {{0, 0}, {NaN, 240}, false},
        {{0, 0}, {320, NaN}, false},
    };
    for (const auto& C : Cases) EXPECT_EQ(PointInView(C.Cam, C.P), C.In) << C.P.X << ", " << C.P.Y;
}

// ------------------------------------------------------------ camera

TEST_F(Scene, PlaceCameraCentresThePositionAndStaysOverTheGround) {
    const struct {
        TVector Pos, Cam;
    } Cases[] = {
        {{320, 240}, {0, 0}},       {{600, 500}, {280, 260}},  {{2000, 2000}, {512, 672}},
        {{-100, 50}, {0, 0}},       {{832, 912}, {512, 672}},  {{NaN, NaN}, {0, 0}},
        {{NaN, 300}, {0, 60}},      {{400.25f, NaN}, {80.25f, 0}},
    };
    for (const auto& C : Cases) {
        TVector Cam = MakeVector(-5, -5);
        PlaceCamera(Cam, C.Pos);
        EXPECT_EQ(Cam.X, C.Cam.X) << "Pos (" << C.Pos.X << ", " << C.Pos.Y << ")";
        EXPECT_EQ(Cam.Y, C.Cam.Y) << "Pos (" << C.Pos.X << ", " << C.Pos.Y << ")";
    }
}

TEST_F(Scene, ACameraLimitBelowZeroWinsOverTheLowerOne) {
    // A window wider than nine tiles: the maximum is negative and applied last.
    ScreenWidth = 1280;
    TVector Cam;
    PlaceCamera(Cam, MakeVector(900, 240));
    EXPECT_EQ(Cam.X, -128.0f);
    EXPECT_EQ(Cam.Y, 0.0f);
}

// ------------------------------------------------------------ ground

// The tile positions DrawMap drew, as "Row,Col" from its translations.
std::vector<std::string> TilesDrawn() {
    std::vector<std::string> Out;
    for (const std::string& C : CallsNamed("glTranslatef")) {
        float X, Y;
        if (std::sscanf(C.c_str(), "glTranslatef(%f, %f, 0)", &X, &Y) == 2)
            Out.push_back(std::to_string(static_cast<int>(Y / 128)) + "," + std::to_string(static_cast<int>(X / 128)));
    }
    return Out;
}

TEST_F(Scene, AtTheStartDrawMapDrawsRowsZeroToFourAndColumnsZeroToFive) {
    DrawMap();
    std::vector<std::string> Expected;
    for (int Row = 0; Row <= 4; ++Row)
        for (int Col = 0; Col <= 5; ++Col) Expected.push_back(std::to_string(Row) + "," + std::to_string(Col));
    EXPECT_EQ(TilesDrawn(), Expected);
    EXPECT_EQ(CallsNamed("glBegin").size(), 30u);
    // Tiles are 128 wide, centred on their position, never turned.
    TCalls First(GLRec.Calls.begin() + 1, GLRec.Calls.begin() + 16);
    EXPECT_EQ(First, SpriteCalls("0", "0", "0", "64", "64"));
}

// Walked as far as the ground goes, the camera stops where the last row
// and the last column are in view, and they are drawn.
TEST_F(Scene, AtTheFarCornerDrawMapDrawsTheLastRowsAndColumns) {
    PlaceCamera(Camera, MakeVector(2000, 2000));
    DrawMap();
    std::vector<std::string> Expected;
    for (int Row = 5; Row <= 9; ++Row)
        for (int Col = 4; Col <= 9; ++Col) Expected.push_back(std::to_string(Row) + "," + std::to_string(Col));
    EXPECT_EQ(TilesDrawn(), Expected);
}

TEST_F(Scene, AColumnWhoseRightEdgeTouchesTheViewIsStillDrawn) {
    const struct {
        float CamX;
        const char* FirstTile;
        size_t Count;
    } Cases[] = {
        {64, "0,0", 35},     // column 0 ends at 64, column 6 begins at 704: both touch
        {64.5f, "0,1", 30},  // column 0 gone
        {63.5f, "0,0", 30},  // column 6 not yet in
    };
    for (const auto& C : Cases) {
        InstallGLRecorder();
        Camera = MakeVector(C.CamX, 0);
        DrawMap();
        std::vector<std::string> Tiles = TilesDrawn();
        ASSERT_FALSE(Tiles.empty());
        EXPECT_EQ(Tiles.front(), C.FirstTile) << "Camera.X " << C.CamX;
        EXPECT_EQ(Tiles.size(), C.Count) << "Camera.X " << C.CamX;
    }
}

TEST_F(Scene, DrawMapBindsOnlyWhenTheCellChangesAcrossTheWholeCall) {
    GroundTextures[0] = 10;
    GroundTextures[1] = 11;
    const struct {
        const char* What;
        int32_t Width, Height;  // small windows pick which cells are in view
        uint32_t Rows[2][3];
        std::vector<GLuint> Binds;
    } Cases[] = {
        {"0 0 1 1 0 in one row", 448, 10, {{0, 0, 1}, {0, 0, 0}}, {10, 11, 10}},
        {"row 1 starts with what row 0 ended with", 100, 100, {{0, 1, 0}, {1, 0, 0}}, {10, 11, 10}},
        {"a cell out of view leaves Last alone", 100, 100, {{0, 0, 1}, {0, 0, 1}}, {10}},
        {"all ones: one bind", 100, 100, {{1, 1, 0}, {1, 1, 0}}, {11}},
    };
    for (const auto& C : Cases) {
        InstallGLRecorder();
        std::memset(Map, 0, sizeof Map);
        ScreenWidth = C.Width;
        ScreenHeight = C.Height;
        for (int Row = 0; Row < 2; ++Row)
            for (int Col = 0; Col < 3; ++Col) Map[Row][Col] = C.Rows[Row][Col];
        if (C.Width == 448) Map[0][3] = 1, Map[0][4] = 0;  // columns 0-4 of row 0: 0 0 1 1 0
        for (int Call = 0; Call < 2; ++Call) {
            // Every call starts afresh: its first tile binds whatever is bound.
            GLRec.Calls.clear();
            DrawMap();
            std::vector<GLuint> Binds;
            for (const std::string& B : CallsNamed("glBindTexture")) {
                unsigned Name;
                ASSERT_EQ(std::sscanf(B.c_str(), "glBindTexture(GL_TEXTURE_2D, %u)", &Name), 1) << B;
                Binds.push_back(Name);
            }
            EXPECT_EQ(Binds, C.Binds) << C.What << ", call " << Call;
        }
    }
}

TEST_F(Scene, GenerateMapFillsTenByTenWithZerosAndOnesTheSameEveryTime) {
    GenerateMap();
    uint32_t First[11][11];
    std::memcpy(First, Map, sizeof Map);
    int Count[2] = {0, 0};
    for (int Row = 0; Row <= 10; ++Row)
        for (int Col = 0; Col <= 10; ++Col) {
            if (Row == 10 || Col == 10) {
                EXPECT_EQ(Map[Row][Col], 0u) << Row << "," << Col;
                continue;
            }
            ASSERT_LE(Map[Row][Col], 1u) << Row << "," << Col;
            ++Count[Map[Row][Col]];
        }
    EXPECT_GT(Count[0], 0);
    EXPECT_GT(Count[1], 0);

    // A second run, after the generator has been used for something else.
    for (int I = 0; I < 17; ++I) RandomBelow(5);
    std::memset(Map, 0, sizeof Map);
    GenerateMap();
    EXPECT_EQ(std::memcmp(First, Map, sizeof Map), 0);
}

TEST_F(Scene, EachCellIsOneDrawFromZeroTo198DividedByAHundredRowByRow) {
    GenerateMap();
    ResetRandom();
    for (int Row = 0; Row <= 9; ++Row)
        for (int Col = 0; Col <= 9; ++Col) EXPECT_EQ(Map[Row][Col], RandomBelow(199) / 100) << Row << "," << Col;
}

TEST_F(Scene, RandomBelowCoversItsWholeRangeEvenly) {
    // 199 values, drawn 199 * 500 times from the fixed start: every value
    // occurs, none lies outside, and no value is far from its share.
    std::vector<int> Seen(199, 0);
    for (int I = 0; I < 199 * 500; ++I) {
        uint32_t R = RandomBelow(199);
        ASSERT_LT(R, 199u);
        ++Seen[R];
    }
    for (int V = 0; V < 199; ++V) {
        EXPECT_GT(Seen[V], 400) << V;
        EXPECT_LT(Seen[V], 600) << V;
    }
    EXPECT_EQ(RandomBelow(1), 0u);

    // Where 2^32 is far from a multiple of N, taking V mod N alone would
    // make the lowest 2^30 values of N = 3 * 2^30 twice as likely.
    const uint32_t Large = 3u << 30;
    int Low = 0;
    for (int I = 0; I < 3000; ++I) Low += RandomBelow(Large) < (1u << 30);
    EXPECT_NEAR(Low, 1000, 150);
}

// ------------------------------------------------------------ start-up

void WriteTga(const fs::path& Path, uint16_t W, uint16_t H, uint8_t Depth) {
    std::vector<uint8_t> B(18, 0);
    B[2] = 2;
    B[12] = static_cast<uint8_t>(W);
    B[14] = static_cast<uint8_t>(H);
    B[16] = Depth;
    B.resize(18 + static_cast<size_t>(W) * H * (Depth / 8), 0x80);
    std::FILE* F = std::fopen(Path.string().c_str(), "wb");
    ASSERT_NE(F, nullptr);
    std::fwrite(B.data(), 1, B.size(), F);
    std::fclose(F);
}

TEST_F(Scene, InitSceneSetsItsStateThenLoadsTheFourImagesFromGfxInOrder) {
    const fs::path Dir = MakeScratchDir("kelvor-scene-");
    fs::create_directories(Dir / "gfx");
    // Sizes tell the files apart in the console lines.
    WriteTga(Dir / "gfx" / "player_body.tga", 1, 1, 32);
    WriteTga(Dir / "gfx" / "player_head.tga", 2, 1, 32);
    WriteTga(Dir / "gfx" / "ground.tga", 3, 1, 24);
    WriteTga(Dir / "gfx" / "ground1.tga", 4, 1, 24);
    AppDir = JoinPath(Dir.string(), "");  // the directory and its separator
    ScreenWidth = 641;

    InitScene();
    RemoveScratchDir(Dir.string());

    const std::string Gfx = JoinPath(AppDir, "gfx");
    EXPECT_EQ(GfxDir, Gfx);
    TCalls Start(GLRec.Calls.begin(), GLRec.Calls.begin() + 8);
    EXPECT_EQ(Start, (TCalls{"glMatrixMode(GL_PROJECTION)", "glLoadIdentity()",
                             "gluPerspective(72, 1.3354166666666667, 1, 5500)", "glMatrixMode(GL_MODELVIEW)",
                             "glLoadIdentity()", "glClearColor(0.300000012, 0.300000012, 0.300000012, 0)",
                             "glAlphaFunc(GL_GREATER, 0.600000024)", "glDisable(GL_DEPTH_TEST)"}));
    EXPECT_EQ(GLRec.Calls[8], "glGenTextures(1)");
    EXPECT_EQ(Fake.Stdout, Gfx + "player_body.tga 1 1 32\n" + Gfx + "player_head.tga 2 1 32\n" + Gfx +
                               "ground.tga 3 1 24\n" + Gfx + "ground1.tga 4 1 24\n");
    EXPECT_EQ(BodyTexture, 1u);
    EXPECT_EQ(HeadTexture, 2u);
    EXPECT_EQ(GroundTextures[0], 3u);
    EXPECT_EQ(GroundTextures[1], 4u);

    uint32_t Generated[11][11];
    std::memcpy(Generated, Map, sizeof Map);
    GenerateMap();
    EXPECT_EQ(std::memcmp(Generated, Map, sizeof Map), 0);
    EXPECT_EQ(PlayerPos.X, 320.5f);
    EXPECT_EQ(PlayerPos.Y, 240.0f);
    EXPECT_EQ(PlayerSize.X, 32.0f);
    EXPECT_EQ(PlayerSize.Y, 32.0f);
    EXPECT_EQ(BodyAngle, 0.0f);
    EXPECT_EQ(HeadAngle, 0.0f);
    EXPECT_EQ(Camera.X, 0.0f);
    EXPECT_EQ(Camera.Y, 0.0f);
}

TEST_F(Scene, WithoutImagesInitSceneReportsAllFourAndTheSceneBindsNameZero) {
    AppDir = "/opt/demo/";
    InitScene();
    const std::string Gfx = JoinPath(AppDir, "gfx");
    EXPECT_EQ(Fake.MissingFiles, (std::vector<std::string>{Gfx + "player_body.tga", Gfx + "player_head.tga",
                                                           Gfx + "ground.tga", Gfx + "ground1.tga"}));
    EXPECT_TRUE(GLRec.Generated.empty());
    EXPECT_EQ(BodyTexture + HeadTexture + GroundTextures[0] + GroundTextures[1], 0u);

    GLRec.Calls.clear();
    DrawScene();
    for (const std::string& B : CallsNamed("glBindTexture")) EXPECT_EQ(B, "glBindTexture(GL_TEXTURE_2D, 0)");
}

// ------------------------------------------------------------ one frame

TEST_F(Scene, DrawSceneClearsProjectsAppliesTheCameraThenGroundBodyAndHead) {
    BodyTexture = 7;
    HeadTexture = 8;
    PlayerPos = MakeVector(300, 200);
    PlayerSize = MakeVector(32, 32);
    BodyAngle = 10;
    HeadAngle = 20;
    Camera = MakeVector(5, 6);
    DrawScene();
    const TCalls& C = GLRec.Calls;
    TCalls Head(C.begin(), C.begin() + 8);
    EXPECT_EQ(Head, (TCalls{"glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)", "glMatrixMode(GL_PROJECTION)",
                            "glLoadIdentity()", "glOrtho(0, 640, 480, 0, -1, 100)", "glMatrixMode(GL_MODELVIEW)",
                            "glLoadIdentity()", "glLoadIdentity()", "glTranslatef(-5, -6, 0)"}));
    TCalls Tail(C.end() - 34, C.end());
    TCalls Expected = {"glEnable(GL_ALPHA_TEST)", "glBindTexture(GL_TEXTURE_2D, 7)"};
    for (const std::string& S : SpriteCalls("300", "200", "10", "16", "16")) Expected.push_back(S);
    Expected.push_back("glBindTexture(GL_TEXTURE_2D, 8)");
    for (const std::string& S : SpriteCalls("300", "200", "20", "16", "16")) Expected.push_back(S);
    Expected.push_back("glDisable(GL_ALPHA_TEST)");
    EXPECT_EQ(Tail, Expected);
    // Between them, only the ground: 30 tiles at this camera.
    EXPECT_EQ(CallsNamed("glBegin").size(), 32u);
}

class Frame : public Scene {
  protected:
    void SetUp() override {
        Scene::SetUp();
        PlayerPos = MakeVector(320, 240);
        PlayerSize = MakeVector(32, 32);
        FrameTime = 16;
    }
    // Frames until the body stops moving; fails if it never does.
    void SettleBody(int MaxFrames) {
        float Prev = BodyAngle;
        for (int I = 0; I < MaxFrames; ++I) {
            DoFrame();
            if (BodyAngle == Prev) return;
            Prev = BodyAngle;
        }
        ADD_FAILURE() << "the body never came to rest";
    }
};

TEST_F(Frame, TheSceneIsDrawnBeforeTheKeysAreLookedAt) {
    Keys[KeyW] = true;
    DoFrame();
    // The player sprites are the last two translations: still at the start.
    TCalls T = CallsNamed("glTranslatef");
    ASSERT_GE(T.size(), 2u);
    EXPECT_EQ(T[T.size() - 1], "glTranslatef(320, 240, 0)");
    EXPECT_EQ(T[T.size() - 2], "glTranslatef(320, 240, 0)");
    EXPECT_EQ(PlayerPos.Y, 239.2f);
}

// One component of MoveVector by its definition: left to right in extended
// precision from the run-time sin/cos (the libraries differ in the last bits
// near multiples of 90 degrees), rounded once.
float MoveComponent(bool IsX, float Angle, float Speed, int32_t Time) {
    volatile long double A = Angle;  // keeps the compiler from folding it
    const long double R = A * 0.0174532925199432957692369076848861271344L;
    const long double F = IsX ? std::sin(R) : -std::cos(R);
    return static_cast<float>(F * Speed * static_cast<long double>(Time) * 0.01L);
}

TEST_F(Frame, WalkingMovesByExactlyMoveVectorAlongTheBody) {
    const struct {
        float Angle;
        int32_t Time;
        float X, Y;  // plain values where the result has them; NaN: tiny
    } Cases[] = {
        {0, 16, 0, -0.8f},  {90, 16, 0.8f, NaN},           {-180, 16, NaN, 0.8f},
        {30, 7, 0.175f, -0.303108901f}, {45, 1000, 35.3553391f, -35.3553391f}, {200, 33, -0.56433326f, 1.55049288f},
    };
    for (const auto& C : Cases) {
        FrameTime = C.Time;
        const TVector V = MoveVector(C.Angle, 5);
        EXPECT_EQ(V.X, MoveComponent(true, C.Angle, 5, C.Time)) << C.Angle;
        EXPECT_EQ(V.Y, MoveComponent(false, C.Angle, 5, C.Time)) << C.Angle;
        if (std::isnan(C.X)) {
            EXPECT_LT(std::fabs(V.X), 1e-18f) << C.Angle;
        } else {
            EXPECT_EQ(V.X, C.X) << C.Angle;
        }
        if (std::isnan(C.Y)) {
            EXPECT_LT(std::fabs(V.Y), 1e-18f) << C.Angle;
        } else {
            EXPECT_EQ(V.Y, C.Y) << C.Angle;
        }

        PlayerPos = MakeVector(320, 240);
        BodyAngle = HeadAngle = C.Angle;
        std::memset(Keys, 0, sizeof Keys);
        Keys[KeyW] = true;
        DoFrame();
        const TVector Expected = VecAdd(MakeVector(320, 240), V);
        EXPECT_EQ(PlayerPos.X, Expected.X) << C.Angle;
        EXPECT_EQ(PlayerPos.Y, Expected.Y) << C.Angle;
    }
}

TEST_F(Frame, TheCameraFollowsThePositionJustComputedAndTheNextFrameShowsIt) {
    PlayerPos = MakeVector(600, 500);
    Keys[KeyW] = true;
    DoFrame();
    EXPECT_EQ(PlayerPos.Y, 499.2f);
    EXPECT_EQ(Camera.X, 280);
    EXPECT_EQ(Camera.Y, 259.2f);

    Keys[KeyW] = false;
    GLRec.Calls.clear();
    DoFrame();
    EXPECT_EQ(CallsNamed("glTranslatef")[0], "glTranslatef(-280, -259.200012, 0)");

    // Past the ground's far corner it stops at the centre of the last tile.
    PlayerPos = MakeVector(2000, 2000);
    DoFrame();
    EXPECT_EQ(Camera.X, 512);
    EXPECT_EQ(Camera.Y, 672);
}

TEST_F(Frame, BackwardsIsTheHeadingTurnedRoundAndCancelsForwards) {
    Keys[KeyS] = true;
    DoFrame();
    const TVector Back = MoveVector(-180, 5);
    EXPECT_EQ(PlayerPos.X, VecAdd(MakeVector(320, 240), Back).X);
    EXPECT_EQ(PlayerPos.Y, 240.8f);

    PlayerPos = MakeVector(320, 240);
    Keys[KeyW] = true;
    DoFrame();
    EXPECT_NEAR(PlayerPos.X, 320, 1e-4);
    EXPECT_NEAR(PlayerPos.Y, 240, 1e-4);

    // The turned heading is rounded to a float before it is used, which a
    // negated speed would skip: from the origin, where every bit of the
    // step shows, the two part for some of these headings.
    Keys[KeyW] = false;
    int Parted = 0;
    for (float Angle : {33.3f, 47.1f, 61.9f, 12.345f}) {
        PlayerPos = MakeVector(0, 0);
        BodyAngle = HeadAngle = Angle;
        DoFrame();
        const float Turned = static_cast<float>(Angle - 180.0L);
        EXPECT_EQ(PlayerPos.X, MoveComponent(true, Turned, 5, 16)) << Angle;
        EXPECT_EQ(PlayerPos.Y, MoveComponent(false, Turned, 5, 16)) << Angle;
        Parted += PlayerPos.X != -MoveComponent(true, Angle, 5, 16) || PlayerPos.Y != -MoveComponent(false, Angle, 5, 16);
    }
    EXPECT_GT(Parted, 0);
}

TEST_F(Frame, AFrameOfZeroMillisecondsMovesAndTurnsNothing) {
    FrameTime = 0;
    BodyAngle = 12.5f;
    HeadAngle = 40;
    for (int K : {KeyW, KeyS, KeyA, KeyD}) Keys[K] = true;
    DoFrame();
    EXPECT_EQ(PlayerPos.X, 320.0f);
    EXPECT_EQ(PlayerPos.Y, 240.0f);
    EXPECT_EQ(HeadAngle, 40.0f);
    EXPECT_EQ(BodyAngle, 12.5f);
}

TEST_F(Frame, DTurnsTheHeadClockwiseAndTheBodyFollowsMoreSlowly) {
    Keys[KeyD] = true;
    for (int I = 0; I < 10; ++I) {
        const float Head = HeadAngle, Body = BodyAngle;
        DoFrame();
        EXPECT_EQ(HeadAngle, static_cast<float>(16 * 0.2L + Head));
        EXPECT_EQ(BodyAngle, static_cast<float>(Body + 16 * 0.075L));
    }
    EXPECT_NEAR(HeadAngle, 32, 1e-4);
    EXPECT_NEAR(BodyAngle, 12, 1e-4);

    Keys[KeyD] = false;
    Keys[KeyA] = true;
    const float Head = HeadAngle;
    DoFrame();
    EXPECT_EQ(HeadAngle, static_cast<float>(Head - 16 * 0.2L));
}

TEST_F(Frame, TurnStepsAreEvaluatedInExtendedPrecisionAndRoundedOnce) {
    // Values where a step taken in 32-bit floats, or with the step alone
    // rounded to a float before it is added, lands one float away.
    const int BodyForward = 0, BodyBack = -1;
    const struct {
        int32_t Time;
        int Key;       // D or A turns the head; otherwise the body moves alone,
                       // towards a head far ahead of it or far behind
        float Before;  // the head's angle, or the body's when no key is held
        float After;
    } Cases[] = {
        {3, KeyD, 2.22f, 2.81999993f},          {7, KeyD, 0.74f, 2.1400001f},
        {3, KeyA, 0.74f, 0.140000015f},         {2, KeyA, 0.37f, -0.0299999956f},
        {3, BodyForward, 0, 0.224999994f},      {6, BodyForward, 0.37f, 0.819999993f},
        {4, BodyForward, 1.11f, 1.40999997f},   {7, BodyForward, 2.22f, 2.74500012f},
        {4, BodyBack, 0.37f, 0.0700000077f},    {6, BodyBack, 1.85f, 1.39999998f},
    };
    for (const auto& C : Cases) {
        FrameTime = C.Time;
        std::memset(Keys, 0, sizeof Keys);
        const bool Head = C.Key > 0;
        if (Head) Keys[C.Key] = true;
        HeadAngle = Head ? C.Before : C.Key == BodyBack ? -100 : 100;
        BodyAngle = Head ? 0 : C.Before;
        DoFrame();
        EXPECT_EQ(Head ? HeadAngle : BodyAngle, C.After) << C.Time << " ms from " << C.Before;
    }
}

TEST_F(Frame, TheBodyComesToRestOnOrJustBelowTheHeadWithoutSwinging) {
    const long double Step = 16 * 0.075L;
    const struct {
        const char* What;
        float Body, Head;
    } Cases[] = {
        {"far below", 0, 100},
        {"far above", 200, 100},
        {"below by less than a step", 99.5f, 100},
        {"above by less than a step", 100.5f, 100},
        {"on it", 100, 100},
        {"one step short rounds onto it", 98.8f, 100},
        {"negative", -50, -10},
    };
    for (const auto& C : Cases) {
        BodyAngle = C.Body;
        HeadAngle = C.Head;
        SettleBody(1000);
        EXPECT_LE(BodyAngle, HeadAngle) << C.What;
        EXPECT_LT(HeadAngle - static_cast<long double>(BodyAngle), Step) << C.What;
        // At rest for good.
        const float Rest = BodyAngle;
        for (int I = 0; I < 50; ++I) DoFrame();
        EXPECT_EQ(BodyAngle, Rest) << C.What;
    }
}

TEST_F(Frame, StepSevenComparesTheRoundedResultOfStepSix) {
    // 98.8f + 1.2 lies above 100 by less than half a float step: stored, it
    // is exactly 100, so the body rests on the head instead of stepping back.
    BodyAngle = 98.8f;
    HeadAngle = 100;
    DoFrame();
    EXPECT_EQ(BodyAngle, 100.0f);
}

TEST_F(Frame, AfterAFullHeadCircleTheBodyTurnsAllTheWayRoundToo) {
    Keys[KeyD] = true;
    while (HeadAngle < 360) DoFrame();
    Keys[KeyD] = false;
    EXPECT_LT(BodyAngle, 360 * 0.375f + 10);
    SettleBody(2000);
    EXPECT_GT(BodyAngle, HeadAngle - 1.2f);
    EXPECT_LE(BodyAngle, HeadAngle);
    EXPECT_GE(BodyAngle, 359.0f);
}

TEST_F(Frame, TheMouseLineIsRightAlignedInThreeAndEndsWithACarriageReturn) {
    const struct {
        TVec2I M;
        const char* Line;
    } Cases[] = {
        {{5, 1234}, "Mouse position X:   5 Y: 1234\r"},
        {{-7, 0}, "Mouse position X:  -7 Y:   0\r"},
        {{100, 100}, "Mouse position X: 100 Y: 100\r"},
        {{-99, -100}, "Mouse position X: -99 Y: -100\r"},
        {{2147483647, -2147483647 - 1}, "Mouse position X: 2147483647 Y: -2147483648\r"},
    };
    for (const auto& C : Cases) {
        Fake.Stdout.clear();
        Fake.Mouse = C.M;
        DoFrame();
        EXPECT_EQ(Fake.Stdout, C.Line);
    }
}

TEST_F(Frame, LeftShiftWarpsToOneHundredAfterTheLineReadTheOldPosition) {
    Fake.Mouse = {250, 300};
    DoFrame();
    EXPECT_TRUE(Fake.MouseSets.empty());

    // The fake's pointer moves at once, so a warp before the line would show
    // in the very frame that made it.
    Keys[KeyLShift] = true;
    DoFrame();
    DoFrame();
    EXPECT_EQ(Fake.Stdout, "Mouse position X: 250 Y: 300\r"
                           "Mouse position X: 250 Y: 300\r"
                           "Mouse position X: 100 Y: 100\r");
    ASSERT_EQ(Fake.MouseSets.size(), 2u);
    for (const TVec2I& P : Fake.MouseSets) {
        EXPECT_EQ(P.X, 100);
        EXPECT_EQ(P.Y, 100);
    }

    // Right Shift is another key.
    Keys[KeyLShift] = false;
    Keys[KeyRShift] = true;
    DoFrame();
    EXPECT_EQ(Fake.MouseSets.size(), 2u);
}

TEST_F(Frame, TheFrameThatSeesEscapeStillMovesWritesAndWarps) {
    Fake.Mouse = {1, 2};
    Keys[KeyEscape] = Keys[KeyW] = Keys[KeyLShift] = true;
    DoFrame();
    EXPECT_TRUE(Quit);
    EXPECT_EQ(Fake.Stdout, "Mouse position X:   1 Y:   2\r");
    EXPECT_EQ(Fake.MouseSets.size(), 1u);
    EXPECT_EQ(PlayerPos.Y, 239.2f);

    // Run by the shell: the pass that saw Escape is the last one drawn.
    ResetFake();
    InstallGLRecorder();
    AppDir = "/nowhere/";
    OnInit = InitScene;
    OnFrame = DoFrame;
    Fake.OnProcessEvents = [] {
        if (Fake.ProcessCount == 2) Keys[KeyEscape] = true;
        // Should Escape go unseen, the run still ends, and the count fails.
        if (Fake.ProcessCount == 10) Quit = true;
        return true;
    };
    RunApp();
    EXPECT_EQ(Fake.SwapCount, 2);
    const std::string Lines = Fake.Stdout.substr(Fake.Stdout.find("Mouse"));
    EXPECT_EQ(Lines, "Mouse position X:   0 Y:   0\rMouse position X:   0 Y:   0\r");
}

}  // namespace
