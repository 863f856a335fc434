/*
 * Starts a program and answers, in milliseconds from its start, when its first
 * top-level window was mapped and when the screen first showed at least
 * MIN_PIXELS pixels of one colour (the page's own, which only a painted page
 * shows). The program's process group is then ended.
 *
 *   first-paint R G B MIN_PIXELS TIMEOUT_MS -- PROGRAM [ARGS...]
 *
 * Prints "mapped_ms painted_ms" (-1 for what did not happen in time). The
 * screen is read whole with XGetImage, a few milliseconds a look on a virtual
 * display, so the figure is late by at most one look.
 */
#define _DEFAULT_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static int close_to(unsigned long value, int want) {
  int diff = (int)value - want;
  return diff >= -3 && diff <= 3;
}

static long count_colour(XImage* image, int r, int g, int b) {
  long found = 0;
  for (int y = 0; y < image->height; y += 1) {
    const unsigned char* line = (const unsigned char*)image->data + (long)y * image->bytes_per_line;
    for (int x = 0; x < image->width; x += 1) {
      unsigned long pixel;
      if (image->bits_per_pixel == 32) {
        const unsigned char* p = line + (long)x * 4;
        pixel = image->byte_order == LSBFirst
                    ? (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16
                    : (unsigned long)p[3] | (unsigned long)p[2] << 8 | (unsigned long)p[1] << 16;
      } else {
        pixel = XGetPixel(image, x, y);
      }
      if (close_to((pixel >> 16) & 0xff, r) && close_to((pixel >> 8) & 0xff, g) && close_to(pixel & 0xff, b))
        found += 1;
    }
  }
  return found;
}

static void end_group(pid_t child) {
  kill(-child, SIGTERM);
  for (int i = 0; i < 300; i += 1) {
    if (waitpid(child, NULL, WNOHANG) == child) return;
    usleep(10000);
  }
  kill(-child, SIGKILL);
  waitpid(child, NULL, 0);
}

int main(int argc, char** argv) {
  if (argc < 8 || argv[6][0] != '-' || argv[6][1] != '-') {
    fprintf(stderr, "usage: first-paint R G B MIN_PIXELS TIMEOUT_MS -- PROGRAM [ARGS...]\n");
    return 2;
  }
  int r = atoi(argv[1]), g = atoi(argv[2]), b = atoi(argv[3]);
  long min_pixels = atol(argv[4]);
  double timeout = atof(argv[5]);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "first-paint: no display\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execvp(argv[7], &argv[7]);
    perror("first-paint: exec");
    _exit(127);
  }
  setpgid(child, child);

  double mapped = -1, painted = -1;
  while (now_ms() - start < timeout && painted < 0) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect && mapped < 0) mapped = now_ms() - start;
    }
    XImage* image =
        XGetImage(display, root, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
    if (image) {
      if (count_colour(image, r, g, b) >= min_pixels) painted = now_ms() - start;
      XDestroyImage(image);
    }
    /* Leaves the program most of the machine between looks. */
    usleep(2000);
    if (waitpid(child, NULL, WNOHANG) == child) {
      fprintf(stderr, "first-paint: the program ended before it painted\n");
      child = 0;
      break;
    }
  }
  if (child > 0) end_group(child);
  printf("%.1f %.1f\n", mapped, painted);
  XCloseDisplay(display);
  return painted < 0 ? 1 : 0;
}
