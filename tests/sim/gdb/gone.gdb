# cfsim: --call spin 1
set pagination off
file @IMAGE@
target remote :@PORT@
python import os, signal, threading; threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGKILL)).start()
continue
