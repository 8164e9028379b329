// A shared object in the plug-in folder that is not a plug-in.
extern "C" __attribute__((visibility("default"))) int not_a_plugin()
{
    return 1;
}
