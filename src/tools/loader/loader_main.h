#pragma once
// Command line of ferrantloader:
//   ferrantloader init DIR NAME      write DIR/InstanceName.txt holding NAME
//   ferrantloader start DIR [-tick USEC] [-step N] [-speed F] [-diag]
//                                    run the instance of DIR until it stops;
//                                    the controls are read from stdin
//   ferrantloader run|halt|status|stop DIR
//   ferrantloader step DIR N | speed DIR F
//                                    one control on the instance of DIR
// Exit code: start gives ferrant's; the others 0 on success, 1 on refusal,
// 2 on a malformed command line.
int loaderMain(int argc, char** argv);
