/* The baseline the window benchmark compares against: a bare GTK window with a WebKit view, a page from a
 * custom scheme and the same loop of script-message round trips, answered at once on the main thread.
 * Nothing of the program is in it, so app/baseline ratios show what the program adds.
 * Prints ready_ms, roundtrip_ms and pss_kb, one per line, and exits.
 * With "hold" it prints ready_ms only and stays open (memory and idle CPU are read from outside). With "warm"
 * it first runs the loop once uncounted, so that the counted loop runs on a settled page.
 *   Usage: webkit-baseline [round_trips] [hold|warm] */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static double start_ms;
static char page[2048];

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static long pss_of(long pid) {
    char path[64], line[256];
    long total = 0;
    snprintf(path, sizeof path, "/proc/%ld/smaps_rollup", pid);
    FILE *f = fopen(path, "r");
    if (!f) return 0;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "Pss:", 4) == 0) total += atol(line + 4);
    fclose(f);
    return total;
}

/* This process and its direct children (WebKit's web and network processes). */
static long pss_tree_kb(void) {
    long self = (long)getpid(), total = pss_of(self);
    DIR *proc = opendir("/proc");
    struct dirent *e;
    while (proc && (e = readdir(proc))) {
        long pid = atol(e->d_name), ppid = 0, p = 0;
        char path[64], comm[256], state;
        if (pid <= 0) continue;
        snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE *f = fopen(path, "r");
        if (!f) continue;
        if (fscanf(f, "%ld %255s %c %ld", &p, comm, &state, &ppid) == 4 && ppid == self) total += pss_of(pid);
        fclose(f);
    }
    if (proc) closedir(proc);
    return total;
}

static void serve_page(WebKitURISchemeRequest *request, gpointer unused) {
    (void)unused;
    GInputStream *stream = g_memory_input_stream_new_from_data(page, (gssize)strlen(page), NULL);
    webkit_uri_scheme_request_finish(request, stream, (gint64)strlen(page), "text/html");
    g_object_unref(stream);
}

static gboolean on_invoke(WebKitUserContentManager *m, JSCValue *value, WebKitScriptMessageReply *reply, gpointer u) {
    (void)m;
    (void)u;
    char *message = jsc_value_to_string(value);
    if (strstr(message, "\"bench_ready\"")) {
        printf("ready_ms %.1f\n", now_ms() - start_ms);
        fflush(stdout);
    } else if (strstr(message, "\"bench_done\"")) {
        const char *ms = strstr(message, "\"ms\":");
        printf("roundtrip_ms %.4f\npss_kb %ld\n", ms ? strtod(ms + 5, NULL) : 0.0, pss_tree_kb());
        fflush(stdout);
        _exit(0);
    }
    g_free(message);
    JSCValue *answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":null}");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

int main(int argc, char **argv) {
    start_ms = now_ms();
    int trips = argc > 1 ? atoi(argv[1]) : 2000;
    int hold = argc > 2 && strcmp(argv[2], "hold") == 0;
    int warm = argc > 2 && strcmp(argv[2], "warm") == 0;
    snprintf(page, sizeof page,
             "<!doctype html><html><head><meta charset=utf-8><title>bench</title></head>"
             "<body><h1>ターンウィック</h1><script>"
             "const send = (cmd, args = {}) => window.webkit.messageHandlers.invoke.postMessage("
             "JSON.stringify({cmd, args}));"
             "addEventListener('load', () => requestAnimationFrame(async () => {"
             "  await send('bench_ready');"
             "  if (%d) return;"
             "  const n = %d;"
             "  if (%d) for (let i = 0; i < n; i++) await send('bench_echo');"
             "  const t = performance.now();"
             "  for (let i = 0; i < n; i++) await send('bench_echo');"
             "  await send('bench_done', {ms: (performance.now() - t) / n});"
             "}));</script></body></html>",
             hold, trips, warm);
    gtk_init(&argc, &argv);
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "bench", serve_page, NULL, NULL);
    WebKitUserContentManager *content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::invoke", G_CALLBACK(on_invoke), NULL);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "invoke", NULL);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    GtkWidget *view = webkit_web_view_new_with_user_content_manager(content);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
