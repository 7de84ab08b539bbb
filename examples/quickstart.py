import tarvolin

print("tarvolin", tarvolin.__version__)
