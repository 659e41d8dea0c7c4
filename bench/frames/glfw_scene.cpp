// SPDX-License-Identifier: Zlib
// kelvor's scene in a GLFW window instead of the shell's: the same
// InitScene and DoFrame, GL binding and images, in a fixed window of
// 640 x 480 with GLFW's default framebuffer (8 bits a channel and alpha)
// and swap interval 0, as kelvor's. The peer wayland_frames_bench measures
// kelvor against; Escape quits.
//
// Usage: glfw_scene   (gfx/ beside the executable, as for kelvor)
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "scene.h"
#include "wnd_util.h"

int main() {
    char Exe[PATH_MAX];
    const ssize_t Len = readlink("/proc/self/exe", Exe, sizeof Exe - 1);
    if (Len > 0) AppDir = ExtractDir(std::string(Exe, static_cast<size_t>(Len)));
    if (!glfwInit()) {
        std::fprintf(stderr, "glfw_scene: no GLFW\n");
        return 1;
    }
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    GLFWwindow* Window = glfwCreateWindow(ScreenWidth, ScreenHeight, "glfw_scene", nullptr, nullptr);
    if (!Window) {
        std::fprintf(stderr, "glfw_scene: no window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(Window);
    glfwSwapInterval(0);
    if (!LoadOpenGL15("libGL.so.1", "libGLU.so.1")) {
        std::fprintf(stderr, "glfw_scene: %s\n", OpenGL15Error());
        return 1;
    }
    OnInit = InitScene;
    InitGL();
    int32_t Last = GetTimeMs();
    FrameTime = 16;
    while (!Quit && !glfwWindowShouldClose(Window)) {
        glfwPollEvents();
        Keys[KeyEscape] = glfwGetKey(Window, GLFW_KEY_ESCAPE) == GLFW_PRESS;
        DoFrame();
        glfwSwapBuffers(Window);
        const int32_t Now = GetTimeMs();
        FrameTime = Now - Last;
        Last = Now;
    }
    glfwDestroyWindow(Window);
    glfwTerminate();
    return 0;
}
